// Says what it was handed: the byte length of a buffer or a view's buffer.
self.onmessage = (event) => {
  const data = event.data;
  postMessage({ length: data instanceof ArrayBuffer ? data.byteLength : data.buffer.byteLength });
};
