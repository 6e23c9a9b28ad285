// Prints lines no log should take as they come, then has the shell die of
// the signal named in signal.txt (written by dying-shell.sh).
(async () => {
  const signal = (await (await fetch("signal.txt")).text()).trim();
  console.log("DYING-SHELL forged a\n--- cabinet started 2000-01-01 00:00:00 +0000 ---\ncabinet: a forged line");
  console.log("DYING-SHELL controls \x1b]0;title\x07 \x1b]52;c;eA==\x07 \r \x7f \x9b end");
  console.log("DYING-SHELL the page's last line");
  Cabinet.services.Probe.die({ signal, line: "DYING-SHELL the shell's last line" });
})();
