// Media from the bundle. The engine's media player cannot load from the
// bundle's custom scheme, so <audio> and <video> URLs of the bundle are
// pointed at the loopback media server, which serves the same files with
// ranges. Reads of src and currentSrc still show the bundle URL.
(() => {
  const base = init && typeof init.mediaBaseUrl === "string" ? init.mediaBaseUrl : null;
  if (!base) return;
  const bundlePrefix = "cabinet://app/";

  // The media-server URL for a bundle URL, or null to leave the value alone.
  const toMedia = (value, baseURI) => {
    if (typeof value !== "string" && !(value instanceof URL)) return null;
    // An empty src means "no media", not this page.
    if (String(value).trim() === "") return null;
    let url;
    try {
      url = new URL(String(value), baseURI || document.baseURI);
    } catch (_) {
      return null;
    }
    if (url.protocol !== "cabinet:" || url.host !== "app") return null;
    return base + url.pathname.replace(/^\/+/, "") + url.search + url.hash;
  };
  const toBundle = (value) =>
    typeof value === "string" && value.startsWith(base)
      ? bundlePrefix + value.slice(base.length)
      : value;

  const isMediaOrSource = (el) =>
    el instanceof HTMLMediaElement || el instanceof HTMLSourceElement;

  const setAttribute = Element.prototype.setAttribute;
  const getAttribute = Element.prototype.getAttribute;
  const setAttributeNS = Element.prototype.setAttributeNS;
  const getAttributeNS = Element.prototype.getAttributeNS;

  // A bundle file is of the page's own origin, so WebAudio and canvas may
  // read it; from the media server that takes a CORS request, which the
  // server grants to the app origin.
  const keepReadable = (el) => {
    const media = el instanceof HTMLSourceElement ? el.parentElement : el;
    if (media instanceof HTMLMediaElement && !media.hasAttribute("crossorigin")) {
      setAttribute.call(media, "crossorigin", "anonymous");
    }
  };

  // Rewrites an element's src attribute in place when it names the bundle.
  // Answers whether it did.
  const rewriteElement = (el) => {
    if (!isMediaOrSource(el)) return false;
    const value = getAttribute.call(el, "src");
    if (value === null) return false;
    const mapped = toMedia(value, el.baseURI);
    if (mapped === null) return false;
    keepReadable(el);
    setAttribute.call(el, "src", mapped);
    return true;
  };

  const wrapUrlProperty = (proto, name, wrapSetter) => {
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    if (!desc || !desc.get) return;
    Object.defineProperty(proto, name, {
      configurable: true,
      enumerable: desc.enumerable,
      get() {
        return toBundle(desc.get.call(this));
      },
      set: wrapSetter && desc.set
        ? function (value) {
            const mapped = toMedia(value, this.baseURI);
            if (mapped === null) return desc.set.call(this, value);
            keepReadable(this);
            desc.set.call(this, mapped);
          }
        : desc.set,
    });
  };
  wrapUrlProperty(HTMLMediaElement.prototype, "src", true);
  wrapUrlProperty(HTMLMediaElement.prototype, "currentSrc", false);
  wrapUrlProperty(HTMLSourceElement.prototype, "src", true);

  const isSrc = (name) => typeof name === "string" && name.toLowerCase() === "src";
  Element.prototype.setAttribute = function (name, value) {
    if (isMediaOrSource(this) && isSrc(name)) {
      const mapped = toMedia(String(value), this.baseURI);
      if (mapped !== null) {
        keepReadable(this);
        return setAttribute.call(this, name, mapped);
      }
    }
    return setAttribute.call(this, name, value);
  };
  Element.prototype.getAttribute = function (name) {
    const value = getAttribute.call(this, name);
    return isMediaOrSource(this) && isSrc(name) ? toBundle(value) : value;
  };
  Element.prototype.setAttributeNS = function (ns, name, value) {
    if (isMediaOrSource(this) && ns === null && isSrc(name)) {
      const mapped = toMedia(String(value), this.baseURI);
      if (mapped !== null) {
        keepReadable(this);
        return setAttributeNS.call(this, ns, name, mapped);
      }
    }
    return setAttributeNS.call(this, ns, name, value);
  };
  Element.prototype.getAttributeNS = function (ns, name) {
    const value = getAttributeNS.call(this, ns, name);
    return isMediaOrSource(this) && ns === null && isSrc(name) ? toBundle(value) : value;
  };

  // new Audio(url) sets its src inside the engine, past the setter above.
  const NativeAudio = window.Audio;
  if (typeof NativeAudio === "function") {
    const Audio = function Audio(src) {
      if (!new.target) throw new TypeError("Constructor Audio requires 'new'");
      const audio = new NativeAudio();
      if (src !== undefined) audio.src = src;
      return audio;
    };
    Audio.prototype = NativeAudio.prototype;
    Object.defineProperty(window, "Audio", {
      configurable: true,
      writable: true,
      enumerable: false,
      value: Audio,
    });
  }

  // Elements the parser or innerHTML makes never pass the setters. A media
  // element whose <source> changed after it gave up is asked to try again.
  const retry = new Set();
  const visitElement = (el) => {
    if (!(el instanceof HTMLSourceElement)) {
      rewriteElement(el);
      return;
    }
    const media = el.parentElement;
    if (rewriteElement(el)) {
      if (media instanceof HTMLMediaElement) retry.add(media);
    } else if ((getAttribute.call(el, "src") || "").startsWith(base)) {
      // Rewritten before it joined its media element.
      keepReadable(el);
    }
  };
  const visitTree = (node) => {
    if (node.nodeType === Node.ELEMENT_NODE) {
      visitElement(node);
      if (!node.firstElementChild) return;
    }
    if (node.querySelectorAll) {
      for (const el of node.querySelectorAll("audio[src], video[src], source[src]")) visitElement(el);
    }
  };
  const retryFailed = () => {
    for (const media of retry) {
      if (media.networkState === HTMLMediaElement.NETWORK_NO_SOURCE || media.error) media.load();
    }
    retry.clear();
  };
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") visitElement(record.target);
      else for (const node of record.addedNodes) visitTree(node);
    }
    retryFailed();
  });
  const observe = (root) =>
    observer.observe(root, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["src"],
    });
  observe(document);
  visitTree(document);
  retryFailed();

  const attachShadow = Element.prototype.attachShadow;
  if (attachShadow) {
    Element.prototype.attachShadow = function (options) {
      const root = attachShadow.call(this, options);
      observe(root);
      return root;
    };
  }
})();
