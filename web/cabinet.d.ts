// Cabinet's JavaScript API, for games written in TypeScript.
// The shell injects `window.Cabinet` before any page script runs.
//
// The game is served from its own loopback origin, `http://127.0.0.1:PORT`,
// where PORT is fixed by the app id (the same on every launch, so
// localStorage, IndexedDB, cookies and service workers persist) unless the
// shell is started with `--port`. The page is cross-origin isolated
// (`crossOriginIsolated === true`, `SharedArrayBuffer` defined) unless the
// manifest turns that off. Only pages and same-origin frames of that origin
// get `window.Cabinet`; frames of any other origin, and sandboxed frames, do not.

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
declare namespace Cabinet {
  /**
   * Chooses the folder a path is taken in:
   * - "DOCUMENTS", "DATA", "EXTERNAL", "EXTERNAL_STORAGE", "EXTERNAL_CACHE": Documents/
   * - "CACHE": Library/Caches/; "LIBRARY": Library/; "TEMPORARY": tmp/
   * - "LIBRARY_NO_CLOUD": Library/NoCloud/ (create it with mkdir; it is marked
   *   excluded from backup)
   * Names are compared exactly; any other text means Documents. Absent or
   * empty: no folder, and "path" is a "file:" URL or an absolute path.
   * A path inside a folder may not leave it ("..", symbolic links): that is
   * error "OS-PLUG-FILE-0006".
   *
   * With no folder, the URL or absolute path must name an item inside
   * Documents/, Library/ (Caches/ and NoCloud/ included) or tmp/, judged by
   * where its symbolic links really lead. Anything else (the container
   * itself, the web view's own data beside these folders, any other place
   * on the machine) is error "OS-PLUG-FILE-0006", "Resolved path '...' is
   * outside of directory '...'", naming the Documents folder. A relative
   * path with no folder ("save.json") is refused too, as "Can't create URL
   * for path 'save.json'.": the only thing it could be taken against is the
   * shell's working directory, which depends on how the game was started
   * and is no folder of the game's; give it a `directory`. Every URL the
   * service answers (getUri, stat, readdir, writeFile, copy, downloadFile)
   * works as a `path` with no folder.
   */
  type Directory =
    | "DOCUMENTS"
    | "DATA"
    | "EXTERNAL"
    | "EXTERNAL_STORAGE"
    | "EXTERNAL_CACHE"
    | "CACHE"
    | "LIBRARY"
    | "LIBRARY_NO_CLOUD"
    | "TEMPORARY"
    | (string & {});

  /**
   * How file content crosses the bridge. Absent: binary, as Base64 text
   * (RFC 4648, standard alphabet, "=" padding, no line breaks). The names are
   * exact; any other text, "UTF8" or "utf-8" included, means "utf8".
   * - "utf8": read bytes must be valid UTF-8; no byte-order mark is added or removed.
   * - "ascii": bytes 0-127 only, both ways; anything above 127 is refused.
   * - "utf16": little-endian. writeFile (and appendFile creating a file) starts
   *   the file with the byte-order mark FF FE; appendFile to an existing file
   *   adds no mark, so a mark never lands in the middle. Reading from the
   *   start of a file drops a leading mark (FF FE little-, FE FF big-endian,
   *   which then holds for the rest of a chunked read); without one, and for
   *   reads that start later, little-endian.
   */
  type Encoding = "utf8" | "utf16" | "ascii" | (string & {});

  interface PathOptions {
    /** Path inside `directory`, or without one a "file:" URL / absolute path inside the app's folders (see `Directory`). */
    path: string;
    directory?: Directory;
  }

  interface ReadFileOptions extends PathOptions {
    encoding?: Encoding;
    /** First byte to read; below 1: the start. */
    offset?: number;
    /** Most bytes to read; below 1: up to the end. */
    length?: number;
  }

  interface ReadFileInChunksOptions extends ReadFileOptions {
    /**
     * Bytes per chunk. Binary: rounded up to the next multiple of 3 above it
     * (1024 reads 1026), so every chunk but the last is whole Base64 and the
     * chunks joined are the Base64 of the whole. Text: as given; a character
     * split between chunks fails the read.
     */
    chunkSize: number;
  }

  interface WriteFileOptions extends PathOptions {
    /**
     * With `encoding`: the text to write. Without: Base64 (standard or
     * URL-safe alphabet, white space and line breaks ignored, padding
     * optional) or a data URL "data:[type][;param];base64,<Base64>"; a data
     * URL without ";base64" is refused.
     */
    data: string;
    encoding?: Encoding;
    /** Create missing folders above the file. Default false. */
    recursive?: boolean;
  }

  interface RecursiveOptions extends PathOptions {
    recursive?: boolean;
  }

  interface TransferOptions {
    from: string;
    to: string;
    /** Folder of `from` (and of `to` unless `toDirectory` names one). */
    directory?: Directory;
    /** Folder of `to`; absent, empty or unknown: the same as `directory`. */
    toDirectory?: Directory;
  }

  interface DataResult {
    /** Base64 text (binary) or the decoded text. */
    data: string;
  }

  interface UriResult {
    /**
     * "file:///" + the absolute path, percent-encoded (a blank is %20, "é"
     * %C3%A9); ends in "/" for a folder, and for a missing item whose name
     * has no extension ("save" still writes a file named save).
     */
    uri: string;
  }

  interface FileInfo {
    /** The item's own name. */
    name: string;
    /** "directory", or "file" for everything else (a symbolic link too). */
    type: "file" | "directory";
    /** Size in bytes of the item itself (a link is not followed). */
    size: number;
    /** Creation (birth) time in ms since 1970, rounded; 0 where the file system keeps none. */
    ctime: number;
    /** Last modification in ms since 1970, rounded half away from zero. */
    mtime: number;
    uri: string;
  }

  /** A result object with no keys. */
  type EmptyResult = Record<string, never>;

  interface PermissionStatus {
    publicStorage: "granted";
  }

  /**
   * The "Filesystem" service. Failures reject with `code`:
   * "OS-PLUG-FILE-0004" not ready, "0005" a required option missing (or
   * `data` not decodable), "0006" an invalid path, "0008" no such item,
   * "0010" mkdir of an existing item, "0011" parent folder missing without
   * `recursive`, "0012" rmdir of a non-empty folder without `recursive`,
   * "0013" anything else (the message says what failed, where and why).
   */
  interface FilesystemService
    extends ServiceEvents<{ [E in keyof FilesystemEvents]: FilesystemEvents[E] }> {
    readFile: PromiseMethod<ReadFileOptions, DataResult>;
    /** Every chunk as `{data}`, then a final `{data: ""}`. */
    readFileInChunks: CallbackMethod<ReadFileInChunksOptions, DataResult>;
    /** Replaces the file's content in place. */
    writeFile: PromiseMethod<WriteFileOptions, UriResult>;
    /** Adds to the end of the file, or writes a new one; resolves with undefined. */
    appendFile: PromiseMethod<WriteFileOptions, undefined>;
    /** Removes a file, or a folder with everything in it. */
    deleteFile: PromiseMethod<PathOptions, EmptyResult>;
    mkdir: PromiseMethod<RecursiveOptions, EmptyResult>;
    /** Without `recursive` only an empty folder; with it, also a file. */
    rmdir: PromiseMethod<RecursiveOptions, EmptyResult>;
    /** One level, hidden entries included, in the file system's order. */
    readdir: PromiseMethod<PathOptions, { files: FileInfo[] }>;
    /** The URI of a path; nothing is checked or created. */
    getUri: PromiseMethod<PathOptions, UriResult>;
    stat: PromiseMethod<PathOptions, FileInfo>;
    /** Moves an item; an existing file at `to` is replaced in one step, a folder never. */
    rename: PromiseMethod<TransferOptions, EmptyResult>;
    /** Copies an item (a folder with its contents); replaces a file at `to` in one step. */
    copy: PromiseMethod<TransferOptions, UriResult>;
    checkPermissions: PromiseMethod<Record<string, unknown>, PermissionStatus>;
    requestPermissions: PromiseMethod<Record<string, unknown>, PermissionStatus>;
  }

  interface Services {
    Filesystem: FilesystemService;
  }
}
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
    /** HTTP method, a token such as "GET" or "M-SEARCH"; default "GET". Anything else is refused ("Invalid HTTP method") before any traffic. */
    method?: string;
    /**
     * Request header fields; a value that is not text is sent as its JSON text.
     * A name that is no token, or a text value holding CR, LF or NUL, is refused
     * ("Invalid HTTP header name" / "Invalid HTTP header value") before any traffic.
     */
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
   * 0.1 s. When the size is known the last one may report fewer bytes than the
   * body holds; when the response states none, a last event with the whole
   * body's byte count comes before the answer.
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
declare namespace Cabinet {
  /** What "share" hands to the share sheet. At least one of text, url or files must give an item. */
  interface ShareOptions {
    /** A text item. */
    text?: string;
    /** A link item, when it parses as an absolute URL (a plain path does not). */
    url?: string;
    /** The subject for activities that have one (the mail's subject line); never an item itself. */
    title?: string;
    /** One item per entry that is a string and parses as a URL, e.g. "file:///.../score.png"; other entries are left out. */
    files?: string[];
  }

  /**
   * The activity the user completed:
   * - "copy": texts to the clipboard as text, links and files as a URI list;
   * - "open": the first link or file, in the desktop's default application;
   * - "email": a new mail (offered where xdg-email is installed) with the title
   *   as subject, texts and links in the body and local files attached;
   * - "save": a copy of the local files where the user chose.
   */
  type ShareActivityType = "copy" | "open" | "email" | "save" | (string & {});

  interface ShareResult {
    activityType: ShareActivityType;
  }

  /**
   * "Share". The sheet is a popover over the middle of the game in windows at
   * least 700 px wide, a full modal sheet in narrower ones. Rejections (no code):
   * - "Must provide at least url, text or files"
   * - "Can't share while sharing is in progress" (a sheet is already shown;
   *   the earlier share stays and is answered when it finishes)
   * - "Error sharing item" (the chosen activity failed; `cause` says why)
   * - "Share canceled" (Escape, a click outside, Cancel, or closing the sheet)
   * - "Can't share: ..." when there is no window to show the sheet over.
   */
  interface ShareService extends ServiceEvents {
    /** Always { value: true }. */
    canShare: PromiseMethod<Record<string, unknown> | undefined, { value: true }>;
    /** Shows the share sheet; settles when the user has finished with it. */
    share: PromiseMethod<ShareOptions, ShareResult>;
  }

  interface Services {
    Share: ShareService;
  }
}
// ---- end Share ----
