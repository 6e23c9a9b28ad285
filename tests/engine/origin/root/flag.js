window.flagScriptRan = true;
