// The game's console lines go to the shell's standard output as plain text,
// so scripts and tests can read them.
function formatArgument(value) {
  if (typeof value === "string") return value;
  if (value instanceof ErrorConstructor) return toText(value); // one line, as the console shows it
  if (value === undefined || typeof value === "function" || typeof value === "symbol" ||
      typeof value === "bigint") return toText(value);
  try {
    const text = jsonStringify(value);
    return text === undefined ? toText(value) : text;
  } catch (e) {
    return toText(value);
  }
}

function reportError(e) { print(`Uncaught ${formatArgument(e)}`); }

for (const level of ["log", "info", "warn", "error", "debug"]) {
  const original = console[level];
  console[level] = function (...args) {
    let line = "";
    for (let i = 0; i < args.length; i++) line += `${i === 0 ? "" : " "}${formatArgument(args[i])}`;
    print(line);
    if (typeof original === "function") apply(original, console, args);
  };
}

window.addEventListener("error", (event) => {
  const where = event.filename ? ` (${event.filename}:${event.lineno})` : "";
  print(`Uncaught ${event.error !== undefined ? formatArgument(event.error) : event.message}${where}`);
});
window.addEventListener("unhandledrejection", (event) => {
  print(`Unhandled rejection: ${formatArgument(event.reason)}`);
});
