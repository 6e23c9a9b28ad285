// The extension's way in: a batch of items of this realm, each with its long
// strings passed separately.
return function receive(itemsText, bodies) {
  const items = jsonParse(itemsText);
  for (let i = 0; i < items.length; i++) {
    if (bodies && bodies[i]) restoreStrings(items[i], bodies[i]);
    acceptItem(items[i]);
  }
};
