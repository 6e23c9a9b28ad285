# Wraps a runtime file the way the shell runs it: one function body called
# with (init, native); the probe sets its init on window first.
file(READ ${INPUT} body)
file(WRITE ${OUTPUT} "(function (init, native) {\n${body}\n})(window.__probeInit, null);\n")
