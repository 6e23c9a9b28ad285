const { test, eq, run, waitFor, sleep } = CabinetTest;

test("launch URLs arrive as appUrlOpen, even for a listener added late", async () => {
  await sleep(300);
  const urls = [];
  const handle = Cabinet.addListener("appUrlOpen", ({ url }) => urls.push(url));
  await waitFor(() => urls.length >= 2, 5000, "two URL opens");
  eq(urls, ["cabinet-demo://level/3", "cabinet-demo://level/4"]);
  handle.remove();
});

run();
