/*
 * Runs a JSON script against each share sheet presented while scripts remain, using timers on the
 * GTK main loop. Presenting a sheet takes the next script and starts a run, which waits, checks
 * the picture and then performs one action on the sheet. One state object for the process links
 * the callbacks: it counts refusals, holds the save path for the next file chooser, and keeps each
 * script until its sheet finishes. At that point an expected clipboard is read back, and the
 * outcome is reported only after the comparison.
 */
#include "share_sheet_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/json.h"
#include "screen_capture.h"

namespace cabinet::share {
namespace {

using bridge::Json;

// State shared by the observer's callbacks and the timers. Sheets are keyed by address for lookup
// only; the entry is erased when the sheet finishes, so a later sheet at the same address does not
// inherit its script.
struct DriverState {
  bool enabled = false;
  Json scripts = Json::array();
  size_t nextScript = 0;
  // A running total that is not reset; each run compares it with the value it saw at its start.
  int refusals = 0;
  std::map<const ShareSheet*, Json> scriptOf;
  // Set by step just before it clicks an activity and taken by the next file chooser shown. Empty
  // means that no chooser is to be answered.
  std::string pendingSaveTo;
};

void note(const std::string& line) {
  std::fprintf(stderr, "[share-test] %s\n", line.c_str());
}

// Built on first use and kept until the process ends. The driver stays disabled when the variable
// is unset or empty, or when the file does not hold a JSON array.
DriverState& state() {
  static DriverState* hook = [] {
    auto* s = new DriverState;
    const char* file = std::getenv("CABINET_SHARE_TEST_ACTIONS");
    if (!file || !*file) return s;
    std::ifstream in(file);
    // With exceptions turned off, a parse failure gives a discarded value, which is not an array,
    // so a missing or malformed file ends in the note below.
    Json scripts = Json::parse(in, nullptr, false);
    if (!scripts.is_array()) {
      note(std::string("cannot read the scripts in ") + file);
      return s;
    }
    s->enabled = true;
    s->scripts = std::move(scripts);
    return s;
  }();
  return *hook;
}

// An absolute name is used as it stands. With the folder /tmp/out, "a.png" becomes /tmp/out/a.png,
// and the folder is made if needed.
std::string artifactPath(const std::string& name) {
  if (g_path_is_absolute(name.c_str())) return name;
  const char* dir = std::getenv("CABINET_TEST_ARTIFACTS");
  if (!dir || !*dir) return name;
  g_mkdir_with_parents(dir, 0755);
  return std::string(dir) + "/" + name;
}

// Finishes the sheet with an error in place of a user's choice. The run has nothing left to drive
// after this, so step returns false once it has called it.
void failSheet(ShareSheet& sheet, const std::string& why) {
  note("sheet fails: " + why);
  sheet.finishWith(ShareOutcome::failed("test", {"cabinet-share-test", 0, why}));
}

// Blocks the main loop until the command exits. The arguments are taken by value because argv
// points into these strings, which must stay in place during the call.
bool runCommand(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = 0;
  glib::ErrorPtr error;
  // The exit status is looked at only if the command started. Either failure, not starting or
  // ending badly, fills the same error for the note.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, error.out()) ||
      !g_spawn_check_wait_status(status, error.out())) {
    note(std::string("command failed: ") + (error ? error->message : "?"));
    return false;
  }
  return true;
}

// The sheet's middle half is dark, and the window it covers shows around it
// (mean luminances of the screen's picture, 0 to 255).
bool checkPicture(ShareSheet& sheet, const Json& script, const ScreenImage& image) {
  GdkRectangle card, game;
  // Both rectangles are in screen coordinates, like the picture, so they can be compared with its
  // pixels directly.
  if (!surfaceArea(sheet.surface(), card) || !surfaceArea(GTK_WIDGET(sheet.window()), game)) {
    failSheet(sheet, "the sheet or its window is not on the screen");
    return false;
  }
  double mean = 0;
  if (script.contains("expectDarkMiddle")) {
    // A card at 100,50 of 400 by 300 gives a middle at 200,125 of 200 by 150, clear of the card's
    // edges.
    const GdkRectangle middle{card.x + card.width / 4, card.y + card.height / 4, card.width / 2,
                              card.height / 2};
    if (!meanLuminance(image, middle, nullptr, mean) ||
        mean > script["expectDarkMiddle"].get<double>()) {
      failSheet(sheet, "the sheet's middle is not dark: mean luminance " + std::to_string(mean));
      return false;
    }
    note("the sheet's middle: mean luminance " + std::to_string(mean));
  }
  if (script.contains("expectGameAround")) {
    // The card is cut out of the window's area. If no pixels are left, the card covers all of the
    // window that is on the screen.
    if (!meanLuminance(image, game, &card, mean)) {
      failSheet(sheet, "the sheet hides the whole game");
      return false;
    }
    if (mean < script["expectGameAround"].get<double>()) {
      failSheet(sheet,
                "the game is not seen around the sheet: mean luminance " + std::to_string(mean));
      return false;
    }
    note("the game around the sheet: mean luminance " + std::to_string(mean));
  }
  return true;
}

// One sheet's script, advanced by a 20 ms timer: wait until drawn, check the
// form, screenshot, wait for a refused share, resize, act.
struct Run {
  // Weak, so that the timer does not keep a dismissed sheet alive; step ends the run once the
  // sheet is gone.
  std::weak_ptr<ShareSheet> sheet;
  Json script;
  int stage = 0;
  int ticks = 0;
  // Refusals counted before this sheet was presented do not satisfy its awaitRefusal.
  int refusalsAtStart = 0;
};

// Returns true to be called again at the next tick and false to end the run. A stage that must
// wait returns early and is entered again; one with nothing to wait for falls through, so several
// can pass in one tick.
bool step(Run& run) {
  auto sheet = run.sheet.lock();
  if (!sheet || !sheet->surface()) return false;
  const Json& script = run.script;
  ++run.ticks;
  switch (run.stage) {
    case 0:  // let it map and draw a few frames, for the picture
      // Ticks count from the start of the run, so the earliest way on is tick 15, about 300 ms
      // after presentation, and only if the surface is mapped by then.
      if (!gtk_widget_get_mapped(sheet->surface()) || run.ticks < 15) return true;
      run.stage = 1;
      run.ticks = 0;
      [[fallthrough]];
    case 1:
      if (script.contains("expectForm")) {
        std::string shown = sheet->form() == ShareSheet::Form::Popover ? "popover" : "sheet";
        if (script["expectForm"] != shown) {
          failSheet(*sheet, "expected a " + script["expectForm"].get<std::string>() +
                                ", the sheet was shown as a " + shown);
          return false;
        }
      }
      if (script.contains("screenshot") || script.contains("expectDarkMiddle") ||
          script.contains("expectGameAround")) {
        // One capture serves both the file and the brightness checks. The file is written first,
        // so a failed check still leaves its picture behind. A failed capture ends the sheet,
        // while a failed write is only noted.
        ScreenImage image;
        std::string why;
        if (!captureScreen(gtk_widget_get_display(sheet->surface()), image, why)) {
          failSheet(*sheet, "no picture of the screen: " + why);
          return false;
        }
        if (script.contains("screenshot")) {
          std::string path = artifactPath(script["screenshot"].get<std::string>());
          if (savePng(image, path, why)) {
            note("saved " + path);
          } else {
            note("no screenshot: " + why);
          }
        }
        if (!checkPicture(*sheet, script, image)) return false;
      }
      run.stage = 2;
      run.ticks = 0;
      [[fallthrough]];
    case 2:
      // Waits up to 500 ticks of 20 ms, about 10 seconds, for the count to pass the value noted at
      // the start.
      if (script.value("awaitRefusal", false) && state().refusals <= run.refusalsAtStart) {
        if (run.ticks < 500) return true;
        failSheet(*sheet, "no share was refused while the sheet was shown");
        return false;
      }
      // The stage moves on before the resize, so the new size is requested once and the later
      // ticks only wait for it.
      run.stage = 3;
      run.ticks = 0;
      if (script.contains("resizeWindow")) {
        gtk_window_set_default_size(sheet->window(), script["resizeWindow"][0].get<int>(),
                                    script["resizeWindow"][1].get<int>());
      }
      [[fallthrough]];
    case 3:
      // Only the width is compared. After 250 ticks, about 5 seconds, the run goes on to its
      // action even if the width has not been reached.
      if (script.contains("resizeWindow") &&
          gtk_widget_get_width(GTK_WIDGET(sheet->window())) !=
              script["resizeWindow"][0].get<int>() &&
          run.ticks < 250)
        return true;
      run.stage = 4;
      [[fallthrough]];
    default: {
      // A script without "do" leaves the sheet open after its checks.
      std::string action = script.value("do", "none");
      note("do " + action);
      if (action == "cancel") {
        sheet->clickCancel();
      } else if (action == "closeWindow") {
        // The surface is treated as a window only in the sheet form; for a popover this action
        // does nothing.
        if (sheet->form() == ShareSheet::Form::Sheet)
          gtk_window_close(GTK_WINDOW(sheet->surface()));
      } else if (action == "escape") {
        // The key goes through the X server to whatever has the focus, so it takes the same path
        // as a real key press.
        runCommand({"xdotool", "key", "Escape"});
      } else if (action == "keys") {
        std::vector<std::string> command{"xdotool", "key", "--delay", "200"};
        for (const Json& key : script["keys"]) command.push_back(key.get<std::string>());
        runCommand(command);
      } else if (action == "clickOutside") {
        runCommand({"xdotool", "mousemove", "2", "2", "click", "1"});
      } else if (action != "none") {
        // Stored before the click, so that fileChooserShown finds the path even if the chooser
        // opens during the click.
        if (script.contains("saveTo")) state().pendingSaveTo = script["saveTo"].get<std::string>();
        // Any other word is taken as the name of an activity, and the sheet fails if it does not
        // offer it.
        if (!sheet->clickActivity(action)) failSheet(*sheet, "the sheet offers no " + action);
      }
      return false;
    }
  }
}

// A missing value, or one of another type, gives an empty list, so a clipboard without files
// compares as [].
std::vector<std::string> urisOf(const GValue* value) {
  std::vector<std::string> uris;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return uris;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = gdk_file_list_get_files(list);
  for (GSList* f = files; f; f = f->next) {
    glib::CharPtr uri(g_file_get_uri(G_FILE(f->data)));
    uris.emplace_back(uri.get());
  }
  // Frees only the list's links; the files still belong to the boxed file list.
  g_slist_free(files);
  return uris;
}

// Carried through the two clipboard reads, one after the other. Each callback takes ownership of
// it, and the first hands it on to the second.
struct ClipboardCheck {
  Json expected;
  ShareOutcome outcome;
  ShareSheet::OutcomeHandler report;
  std::string text;
};

// Calls the report once, whichever way the check goes. The text is compared first, and the URIs
// only if the text gave no mismatch; their order counts.
void finishCheck(std::unique_ptr<ClipboardCheck> check, const std::vector<std::string>& uris) {
  std::string why;
  const Json& expected = check->expected;
  if (expected.contains("text") && expected["text"] != check->text) {
    why = "the clipboard's text is " + Json(check->text).dump() + ", expected " +
          expected["text"].dump();
  } else if (expected.contains("uris") && expected["uris"] != Json(uris)) {
    why = "the clipboard's URI list is " + Json(uris).dump() + ", expected " +
          expected["uris"].dump();
  }
  if (why.empty()) {
    // A match passes on the sheet's own outcome unchanged; a mismatch replaces it with a failure
    // that carries the reason.
    check->report(check->outcome);
  } else {
    note(why);
    check->report(ShareOutcome::failed("test", {"cabinet-share-test", 0, why}));
  }
}

}  // namespace

// Scripts are handed out in the order sheets are presented. A sheet beyond the end of the array
// gets no run and is left open.
void ShareSheetDriver::sheetPresented(const std::shared_ptr<ShareSheet>& sheet) {
  DriverState& hook = state();
  if (!hook.enabled) return;
  if (hook.nextScript >= hook.scripts.size()) {
    note("no script left for this sheet");
    return;
  }
  Json script = hook.scripts[hook.nextScript++];
  // The script is kept twice: here for the clipboard check at the end, and in the run for the
  // steps.
  hook.scriptOf[sheet.get()] = script;
  auto* run = new Run{sheet, script, 0, 0, hook.refusals};
  // The timer owns the run: its destroy notify deletes it when the source is removed, so step must
  // not free it.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        return step(*static_cast<Run*>(data)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      run, [](gpointer data) { delete static_cast<Run*>(data); });
}

void ShareSheetDriver::shareRefused() {
  if (state().enabled) ++state().refusals;
}

// Answers a chooser only when a script has left a path for it. Polls every 100 ms, first to place
// the target and then to see it taken.
void ShareSheetDriver::fileChooserShown(GtkFileChooser* chooser) {
  DriverState& hook = state();
  if (!hook.enabled || hook.pendingSaveTo.empty()) return;
  // Holds references to the chooser and the target so that both stay valid until the timer ends.
  struct Answer {
    glib::ObjectPtr<GtkFileChooser> chooser;
    glib::ObjectPtr<GFile> target;
    bool placed = false;
    int ticks = 0;
  };
  auto* answer =
      new Answer{glib::ObjectPtr<GtkFileChooser>::ref(chooser),
                 glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(hook.pendingSaveTo.c_str()))};
  // One path answers one chooser; a later one must not reuse it.
  hook.pendingSaveTo.clear();
  // The chooser picks its own folder when it maps: place the target after
  // that, and accept once the chooser has taken it.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 100,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GtkFileChooser* chooser = answer->chooser.get();
        GFile* target = answer->target.get();
        // Gives up after 100 ticks, about 10 seconds, and cancels so that the chooser does not
        // stay open.
        if (++answer->ticks > 100) {
          note("the file chooser never took the target");
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
          return G_SOURCE_REMOVE;
        }
        if (!gtk_widget_get_mapped(GTK_WIDGET(chooser))) return G_SOURCE_CONTINUE;
        if (!answer->placed) {
          answer->placed = true;
          // Saving takes folder and name apart: /tmp/a/b.txt becomes the folder /tmp/a and the
          // name b.txt. For other actions the target is itself the folder to choose.
          if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
            auto folder = glib::ObjectPtr<GFile>::adopt(g_file_get_parent(target));
            glib::CharPtr name(g_file_get_basename(target));
            gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
            gtk_file_chooser_set_current_name(chooser, name.get());
          } else {
            gtk_file_chooser_set_current_folder(chooser, target, nullptr);
          }
          return G_SOURCE_CONTINUE;
        }
        auto chosen = glib::ObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
        // The chooser may report no file, or another one, until it has taken the target, so
        // accepting waits for an equal file.
        if (!chosen || !g_file_equal(chosen.get(), target)) return G_SOURCE_CONTINUE;
        note("accepting the file chooser");
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
      },
      answer, [](gpointer data) { delete static_cast<Answer*>(data); });
}

// Takes the sheet's script out of the map in every case. Without a script the value stays null,
// which contains no expectations, so the outcome is passed straight on.
void ShareSheetDriver::sheetFinished(ShareSheet& sheet, const ShareOutcome& outcome,
                                     ShareSheet::OutcomeHandler report) {
  DriverState& hook = state();
  Json script;
  if (auto it = hook.scriptOf.find(&sheet); it != hook.scriptOf.end()) {
    script = std::move(it->second);
    hook.scriptOf.erase(it);
  }
  if (!hook.enabled || !script.contains("expectClipboard") || !outcome.completed) {
    report(outcome);
    return;
  }
  // Read the clipboard back through GDK before the page hears of the outcome.
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  // The check crosses the C callbacks as a raw pointer, and the report moves into it, so from here
  // only finishCheck can deliver the outcome.
  auto* check = new ClipboardCheck{script["expectClipboard"], outcome, std::move(report), {}};
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ClipboardCheck> check(static_cast<ClipboardCheck*>(data));
        glib::CharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
        // A clipboard without text reads as an empty string, so an expected "" also matches that
        // case.
        check->text = text ? text.get() : "";
        gdk_clipboard_read_value_async(
            GDK_CLIPBOARD(source), GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<ClipboardCheck> check(static_cast<ClipboardCheck*>(data));
              const GValue* value =
                  gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, nullptr);
              // The value belongs to the clipboard, so the URIs are copied out of it here and it
              // is not freed.
              finishCheck(std::move(check), urisOf(value));
            },
            check.release());
      },
      check);
}

}  // namespace cabinet::share
