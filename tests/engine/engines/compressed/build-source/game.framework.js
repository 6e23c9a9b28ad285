// The framework of a build: compiles its code while it streams in, then
// reads its data whole.
window.gameFramework = async (config) => {
  const { instance } = await WebAssembly.instantiateStreaming(fetch(config.codeUrl), {});
  const response = await fetch(config.dataUrl);
  if (!response.ok) throw new Error(`${config.dataUrl}: ${response.status}`);
  return { add: instance.exports.add, data: await response.arrayBuffer() };
};
