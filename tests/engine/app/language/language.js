// The page's language is a tag Intl takes, whatever the locale; the tag
// itself is printed for the test's command line to check.
const { test, ok, eq, run } = CabinetTest;

test("navigator.language is a language tag", async () => {
  let locale = null;
  try { locale = new Intl.Locale(navigator.language); } catch (e) {
    throw new Error(`new Intl.Locale(${JSON.stringify(navigator.language)}) threw ${e}`);
  }
  ok(locale.language.length >= 2, "a language");
  eq(navigator.languages[0], navigator.language, "the first of navigator.languages");
  for (const tag of navigator.languages) new Intl.Locale(tag);
  new Intl.NumberFormat(navigator.language).format(1.5);
  console.log(`LANGUAGE ${navigator.language}`);
});

run();
