// window.close() of the game closes its window, however the page was reached.
if (isMainFrame) {
  const closeText = `${messageHead},"type":"close"}`;
  const ignore = () => {};
  window.close = function close() {
    whenSettled(postToHost(closeText), ignore, ignore);
  };

  // Links and forms that would take the main frame to another site are
  // stopped before their request; the player's own (a trusted event with
  // the page's user activation) are handed to the shell, which opens them
  // in the browser if it saw the player's press too. Run last, as the link's
  // default action would: a game that handles the click itself is left to
  // it. Whatever gets past (a location assignment, form.submit()) the shell
  // refuses at its response.
  const elementClosest = Element.prototype.closest;
  const getAttribute = Element.prototype.getAttribute;
  const hasAttribute = Element.prototype.hasAttribute;
  const anchorHref = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, "href").get;
  const areaHref = Object.getOwnPropertyDescriptor(HTMLAreaElement.prototype, "href").get;
  const formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "action").get;
  const formTarget = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "target").get;
  const preventDefault = Event.prototype.preventDefault;
  const defaultPrevented = Object.getOwnPropertyDescriptor(Event.prototype, "defaultPrevented").get;
  const formMethod = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "method").get;
  const NativeURL = URL;
  // The page may replace URL.prototype's getters; these stay the engine's.
  const urlGetter = (name) => Object.getOwnPropertyDescriptor(URL.prototype, name).get;
  const urlHref = urlGetter("href");
  const urlProtocol = urlGetter("protocol");
  const urlOrigin = urlGetter("origin");
  const urlSearchSetter = Object.getOwnPropertyDescriptor(URL.prototype, "search").set;
  const activation = navigator.userActivation;
  const activationIsActive = activation
    ? Object.getOwnPropertyDescriptor(Object.getPrototypeOf(activation), "isActive").get
    : null;
  // A trusted event (isTrusted is the event's own, unforgeable) while the
  // page holds the player's activation.
  const byPlayer = (event) =>
    event.isTrusted === true && (!activationIsActive || activationIsActive.call(activation));
  const searchParamsText = URLSearchParams.prototype.toString;
  const NativeSearchParams = URLSearchParams;
  const NativeFormData = FormData;
  const ownOrigin = location.origin;
  const staysHere = (target) => !target || target === "_self" || target === "_top" || target === "_parent";
  const elsewhere = (href) => {
    let url;
    try {
      url = new NativeURL(href);
    } catch (_) {
      return null;
    }
    const protocol = urlProtocol.call(url);
    if (protocol !== "http:" && protocol !== "https:") return null;
    return urlOrigin.call(url) === ownOrigin ? null : urlHref.call(url);
  };
  const leave = (event, url) => {
    preventDefault.call(event);
    if (!byPlayer(event)) return;
    const text = `${messageHead},"type":"leave","url":${jsonStringify(url)}}`;
    whenSettled(postToHost(text), ignore, ignore);
  };
  window.addEventListener("click", (event) => {
    if (defaultPrevented.call(event) || event.button !== 0) return;
    if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    const start = event.composedPath()[0];
    if (!(start instanceof Element)) return;
    const link = elementClosest.call(start, "a[href], area[href]");
    if (!link || hasAttribute.call(link, "download")) return;
    if (!staysHere(getAttribute.call(link, "target"))) return;
    const url = elsewhere((link instanceof HTMLAreaElement ? areaHref : anchorHref).call(link));
    if (url) leave(event, url);
  });
  window.addEventListener("submit", (event) => {
    if (defaultPrevented.call(event)) return;
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const override = (name) => submitter && hasAttribute.call(submitter, name);
    const target = override("formtarget") ? getAttribute.call(submitter, "formtarget") : formTarget.call(form);
    if (!staysHere(target)) return;
    const method = override("formmethod") ? submitter.formMethod : formMethod.call(form);
    if (method === "dialog") return;
    let url = elsewhere(override("formaction") ? submitter.formAction : formAction.call(form));
    if (!url) return;
    if (method === "get") {
      // What the browser would ask for: the fields in the query.
      const withFields = new NativeURL(url);
      urlSearchSetter.call(withFields, searchParamsText.call(new NativeSearchParams(new NativeFormData(form, submitter))));
      url = urlHref.call(withFields);
    }
    leave(event, url);
  });
}
