// Cabinet's JavaScript API, for games written in TypeScript.
// The shell injects `window.Cabinet` before any page script runs.

// ---- runtime (bridge) ----
declare namespace Cabinet {
  /** A bridge error: `message`, `code` and `data` as the service gave them. */
  interface BridgeError extends Error {
    /** The error's code, e.g. "OS-PLUG-FILE-0004"; undefined when it has none. */
    code: string | undefined;
    /** The error's data object; undefined when it has none. */
    data: Record<string, unknown> | undefined;
    /** The failure behind it, when the service knows one. */
    cause?: { domain: string; code: number; message: string };
  }

  /** Returned by every addListener: call remove() to stop listening. */
  interface ListenerHandle {
    remove(): void;
  }

  /** A method of return kind "promise": one answer. */
  type PromiseMethod<Options, Result> = (options?: Options) => Promise<Result>;

  /**
   * A method of return kind "callback": `callback(result, null)` for every
   * answer in order, the final one included; `callback(null, error)` once on
   * failure. The promise settles after the final answer.
   */
  type CallbackMethod<Options, Result> = (
    options: Options,
    callback: (result: Result | null, error: BridgeError | null) => void,
  ) => Promise<void>;

  /** What every service offers beside its methods. */
  interface ServiceEvents<Events extends Record<string, unknown> = Record<string, unknown>> {
    addListener<E extends keyof Events & string>(
      eventName: E,
      listener: (payload: Events[E]) => void,
    ): ListenerHandle;
    removeAllListeners(): void;
  }

  /** Services by bridge name; each service's section below adds its entry. */
  interface Services {}

  interface AppUrlOpen {
    url: string;
  }
}

interface CabinetRuntime {
  readonly platform: "linux";
  readonly services: Cabinet.Services;
  /** Deep links for the game, those that came with the launch included. */
  addListener(eventName: "appUrlOpen", listener: (event: Cabinet.AppUrlOpen) => void): Cabinet.ListenerHandle;
}

interface Window {
  readonly Cabinet: CabinetRuntime;
}
declare var Cabinet: CabinetRuntime;
// ---- end runtime ----

// ---- Filesystem ----
// ---- end Filesystem ----

// ---- Filesystem: downloadFile ----
declare namespace Cabinet {
  /** Options of `Filesystem.downloadFile`. */
  interface DownloadFileOptions {
    /** Address of the resource (http or https). Encoded first unless it already holds escapes. */
    url: string;
    /** Target file below the chosen folder; "/" separates levels, missing folders are created. */
    path: string;
    /** "CACHE" or "LIBRARY" pick those folders; any other value (default "DOCUMENTS") the documents folder. */
    directory?: "DOCUMENTS" | "CACHE" | "LIBRARY" | (string & {});
    /** HTTP method; default "GET". */
    method?: string;
    /** Request header fields; a value that is not text is sent as its JSON text. */
    headers?: Record<string, unknown>;
    /** Query parameters added to the address, encoded; a value that is not text is sent as its JSON text. */
    params?: Record<string, unknown>;
    /** Request body: text as it is, any other value as its JSON text. */
    data?: unknown;
    /** Timeout in milliseconds: how long connecting, or the transfer standing still, may last. */
    connectTimeout?: number;
    /** Used as the timeout when `connectTimeout` is absent; without either, 600000. */
    readTimeout?: number;
    /** true: "progress" events while the transfer runs. Default false. */
    progress?: boolean;
  }

  interface DownloadFileResult {
    /** The stored file's absolute "file:" URL, percent-encoded. */
    path: string;
  }

  /**
   * The "progress" event of a download with `progress: true`. At most one per
   * 0.1 s when the size is known; the last one may report fewer bytes than the
   * body holds.
   */
  interface ProgressStatus {
    /** The `url` option exactly as the call passed it. */
    url: string;
    /** Bytes of the body written so far, in total. */
    bytes: number;
    /** Expected size of the body; 0 when the response states none. */
    contentLength: number;
  }

  interface FilesystemEvents {
    progress: ProgressStatus;
  }

  interface FilesystemService {
    /**
     * Downloads one resource into a file. Rejects with "Must provide a URL" or
     * "Invalid file path" before any traffic, with code "DOWNLOAD" when the
     * transfer fails ("cause" holds libcurl's error) or the status is not 2xx
     * ("Error downloading file: " + url); a file already at the target is kept
     * until the new one is complete.
     */
    downloadFile: PromiseMethod<DownloadFileOptions, DownloadFileResult>;
  }
}
// ---- end Filesystem: downloadFile ----

// ---- Share ----
// ---- end Share ----
