// The best score, kept in a file through the shell's Filesystem service when
// there is one. Without it (an older shell, a plain browser) nothing is saved.
(function () {
  const FILE = { path: "star-catcher/best-score.json", directory: "DOCUMENTS", encoding: "utf8" };

  function filesystem() {
    return window.Cabinet && window.Cabinet.services && window.Cabinet.services.Filesystem;
  }

  async function loadBest() {
    const fs = filesystem();
    if (!fs || !fs.readFile) return 0;
    try {
      const result = await fs.readFile({ path: FILE.path, directory: FILE.directory, encoding: FILE.encoding });
      const best = JSON.parse(result.data).best;
      return Number.isInteger(best) && best > 0 ? best : 0;
    } catch (e) {
      return 0;  // no file yet, or one we cannot read
    }
  }

  async function saveBest(best) {
    const fs = filesystem();
    if (!fs || !fs.writeFile) return false;
    try {
      await fs.writeFile({ ...FILE, data: JSON.stringify({ best }), recursive: true });
      return true;
    } catch (e) {
      console.log(`Star Catcher: could not save the best score: ${e.message}`);
      return false;
    }
  }

  window.bestScore = { load: loadBest, save: saveBest, available: () => !!filesystem() };
})();
