// The extension's way in: a batch of items of this realm, each with its long
// strings passed separately.
return function receive(itemsText, bodies) {
  const items = jsonParse(itemsText);
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item === null || typeof item !== "object") continue;
    setPrototypeOf(item, null);
    if (bodies && hasOwn(bodies, i) && bodies[i]) restoreStrings(item, bodies[i]);
    acceptItem(item);
  }
};
