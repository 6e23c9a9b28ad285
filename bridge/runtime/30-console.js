// The game's console lines go to the shell's standard output as plain text,
// so scripts and tests can read them.
function formatArgument(value) {
  if (typeof value === "string") return value;
  if (value instanceof Error) return String(value); // one line, as the console shows it
  if (value === undefined || typeof value === "function" || typeof value === "symbol" ||
      typeof value === "bigint") return String(value);
  try {
    const text = jsonStringify(value);
    return text === undefined ? String(value) : text;
  } catch (e) {
    return String(value);
  }
}

function reportError(e) { print(`Uncaught ${formatArgument(e)}`); }

for (const level of ["log", "info", "warn", "error", "debug"]) {
  const original = console[level];
  console[level] = function (...args) {
    print(args.map(formatArgument).join(" "));
    if (typeof original === "function") original.apply(console, args);
  };
}

window.addEventListener("error", (event) => {
  const where = event.filename ? ` (${event.filename}:${event.lineno})` : "";
  print(`Uncaught ${event.error !== undefined ? formatArgument(event.error) : event.message}${where}`);
});
window.addEventListener("unhandledrejection", (event) => {
  print(`Unhandled rejection: ${formatArgument(event.reason)}`);
});
