// A build's loader, shipped uncompressed beside its compressed files as
// engine exports ship it: the framework comes by a script tag and fetches
// the code and the data itself.
function createGameInstance(config) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = config.frameworkUrl;
    script.onload = () => {
      const framework = window.gameFramework;
      delete window.gameFramework;
      if (typeof framework !== "function") {
        reject(new Error(`${config.frameworkUrl} loaded but did not run`));
        return;
      }
      framework(config).then(resolve, reject);
    };
    script.onerror = () => reject(new Error(`${config.frameworkUrl} did not load`));
    document.head.appendChild(script);
  });
}
