/*
 * Tests what surrounds the file operations: the method table, the permission answers, and the
 * order in which a call's options, the back end and the paths are checked. Tables of method and
 * options go through the fixture's call helpers, either to its own service or to one built for the
 * test. The error code shows which check stopped the call: 0005 for the options, 0004 for a
 * missing back end and 0006 for a path that leaves its directory.
 */
#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

// Text that goes with code 0004, the same for each method in the table, unlike the input error
// below, which names the method.
constexpr const char* kNotReady = "Cabinet bridge isn't initialized.";

std::string invalidInput(const std::string& method) {
  return "The '" + method + "' input parameters aren't valid.";
}

// JSON arrays compare in order, so moving a method in the table fails this test as much as
// dropping one. The root does not need to exist, since only names and descriptions are asked for.
TEST(FileServiceTable, NamesAndMethodsInOrder) {
  FileService service("/nowhere", std::make_shared<DownloadEngine>());
  EXPECT_EQ(service.bridgeName(), "Filesystem");
  EXPECT_NE(service.nativeId(), service.bridgeName());
  EXPECT_EQ(service.describeMethods(), Json::parse(R"([
    {"name":"readFile","returnType":"promise"},
    {"name":"readFileInChunks","returnType":"callback"},
    {"name":"writeFile","returnType":"promise"},
    {"name":"appendFile","returnType":"promise"},
    {"name":"deleteFile","returnType":"promise"},
    {"name":"mkdir","returnType":"promise"},
    {"name":"rmdir","returnType":"promise"},
    {"name":"readdir","returnType":"promise"},
    {"name":"getUri","returnType":"promise"},
    {"name":"stat","returnType":"promise"},
    {"name":"rename","returnType":"promise"},
    {"name":"copy","returnType":"promise"},
    {"name":"checkPermissions","returnType":"promise"},
    {"name":"requestPermissions","returnType":"promise"},
    {"name":"downloadFile","returnType":"promise"}
  ])"));
}

using CallFrameTest = ServiceTest;

// The answer does not depend on the options: an empty object and an explicit permission list give
// the same result.
TEST_F(CallFrameTest, PermissionsAreAlwaysGranted) {
  for (const char* method : {"checkPermissions", "requestPermissions"}) {
    for (const Json& options : {Json::object(), Json{{"permissions", {"publicStorage"}}}}) {
      EXPECT_EQ(result(method, options), Json({{"publicStorage", "granted"}})) << method;
    }
  }
}

TEST_F(CallFrameTest, CallBeforeTheLoadStepIsServed) {
  // The new service shares the fixture's root, so it must find the file put there although no load
  // step has run on it.
  auto fresh = std::make_shared<FileService>(root(), std::make_shared<DownloadEngine>());
  put(docs() / "a.txt", "hi");
  Answer answer = call(
      "readFile", {{"path", "a.txt"}, {"directory", "DOCUMENTS"}, {"encoding", "utf8"}}, fresh);
  // Asserted first, because an error answer has no result for the next line to dereference.
  ASSERT_FALSE(answer.isError()) << answer.error()->message;
  EXPECT_EQ((*answer.result())["data"], "hi");
}

// Which check a call meets first: its own options, then the back end, then its
// path. A service without a back end shows the order.
struct OrderCase {
  const char* method;
  const char* options;
  const char* code;
};

TEST_F(CallFrameTest, ChecksRunInOrder) {
  // An empty root path gives a service without a back end.
  auto notReady = std::make_shared<FileService>(fs::path(), std::make_shared<DownloadEngine>());
  // The data tells the stages apart. For writeFile, a path without data stops at the options
  // (0005), while valid data without a path gets as far as the back end (0004), so the path is
  // looked at last. A lone exclamation mark is bad base64 but good utf8, and an empty string
  // counts as data that is present.
  const OrderCase cases[] = {
      {"writeFile", R"({})", "OS-PLUG-FILE-0005"},
      {"writeFile", R"({"path": "a"})", "OS-PLUG-FILE-0005"},
      {"writeFile", R"({"data": "not base64!"})", "OS-PLUG-FILE-0005"},
      {"writeFile", R"({"data": "Zm9v"})", "OS-PLUG-FILE-0004"},
      {"writeFile", R"({"data": "!", "encoding": "utf8"})", "OS-PLUG-FILE-0004"},
      {"appendFile", R"({})", "OS-PLUG-FILE-0005"},
      {"appendFile", R"({"data": 5})", "OS-PLUG-FILE-0005"},
      {"appendFile", R"({"data": ""})", "OS-PLUG-FILE-0004"},
      {"readFileInChunks", R"({"path": "a"})", "OS-PLUG-FILE-0005"},
      {"readFileInChunks", R"({"chunkSize": 1.5})", "OS-PLUG-FILE-0005"},
      {"readFileInChunks", R"({"chunkSize": 4})", "OS-PLUG-FILE-0004"},
      {"readFile", R"({})", "OS-PLUG-FILE-0004"},
      {"deleteFile", R"({})", "OS-PLUG-FILE-0004"},
      {"mkdir", R"({})", "OS-PLUG-FILE-0004"},
      {"rmdir", R"({})", "OS-PLUG-FILE-0004"},
      {"readdir", R"({})", "OS-PLUG-FILE-0004"},
      {"getUri", R"({})", "OS-PLUG-FILE-0004"},
      {"stat", R"({})", "OS-PLUG-FILE-0004"},
      {"rename", R"({})", "OS-PLUG-FILE-0004"},
      {"copy", R"({"from": "a"})", "OS-PLUG-FILE-0004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.options);
    Answer answer = call(c.method, Json::parse(c.options), notReady);
    // The expected message follows from the code, so a row needs to name only the code.
    EXPECT_FILE_ERROR(
        answer, c.code,
        std::string(c.code) == "OS-PLUG-FILE-0004" ? kNotReady : invalidInput(c.method));
  }
}

// Required options, with a ready service. A value of the wrong type is absent.
TEST_F(CallFrameTest, MissingRequiredOptions) {
  // The last row has a path that would leave the directory and no target. It must report the
  // missing option, which shows that required options are checked before a path is resolved.
  const std::pair<const char*, const char*> cases[] = {
      {"readFile", R"({"directory": "DOCUMENTS"})"},
      {"readFile", R"({"path": 3})"},
      {"readFileInChunks", R"({"chunkSize": 4})"},
      {"writeFile", R"({"data": "Zm9v"})"},
      {"appendFile", R"({"data": "x", "encoding": "utf8"})"},
      {"deleteFile", R"({})"},
      {"mkdir", R"({"recursive": true})"},
      {"rmdir", R"({})"},
      {"readdir", R"({})"},
      {"getUri", R"({"path": null})"},
      {"stat", R"({})"},
      {"rename", R"({"from": "a"})"},
      {"rename", R"({"to": "a"})"},
      {"copy", R"({"from": "a", "to": 1})"},
      {"copy", R"({"from": "../../../x", "directory": "DOCUMENTS"})"},
  };
  for (const auto& [method, options] : cases) {
    SCOPED_TRACE(std::string(method) + " " + options);
    EXPECT_FILE_ERROR(call(method, Json::parse(options)), "OS-PLUG-FILE-0005",
                      invalidInput(method));
  }
}

// Both paths are invalid in the loop, and the source must be the one named. In the last call the
// source resolves, so the target is named, although a.txt was never created: paths are resolved
// before the file is looked for.
TEST_F(CallFrameTest, RenameAndCopyNameTheFirstPathThatFails) {
  const Json options = {{"from", "../x"}, {"to", "../y"}, {"directory", "DOCUMENTS"}};
  for (const char* method : {"rename", "copy"}) {
    Answer answer = call(method, options);
    EXPECT_FILE_CODE(answer, "OS-PLUG-FILE-0006");
    // With a start position of 0, rfind tests for a prefix. The rest of the message holds the
    // resolved path, which depends on the container's location.
    EXPECT_EQ(answer.error()->message.rfind("Invalid '../x' path: Resolved path '", 0), 0u)
        << answer.error()->message;
  }
  Answer answer = call("copy", {{"from", "a.txt"}, {"to", "../y"}, {"directory", "DOCUMENTS"}});
  EXPECT_EQ(answer.error()->message.rfind("Invalid '../y' path: ", 0), 0u);
}

TEST_F(CallFrameTest, DownloadGoesToTheDownloader) {
  // The downloader answers by itself; the service only hands the call over.
  auto answers = callAll("downloadFile", Json::object());
  // Exactly one answer must arrive: none would leave the caller waiting, and a second would mean
  // the service had answered as well.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].isError());
}

}  // namespace
}  // namespace cabinet::files::testing
