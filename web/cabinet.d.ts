// Cabinet's JavaScript API, for games written in TypeScript.
// The shell injects `window.Cabinet` before any page script runs.

// ---- runtime (bridge) ----
// ---- end runtime ----

// ---- Filesystem ----
// ---- end Filesystem ----

// ---- Filesystem: downloadFile ----
// ---- end Filesystem: downloadFile ----

// ---- Share ----
// ---- end Share ----
