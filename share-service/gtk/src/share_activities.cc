/*
 * Works out which activities suit a share request and runs the one chosen by its id. Copying
 * answers before it returns, while opening, mailing and saving hand their callback to GLib as heap
 * data and answer from the main loop. Each such callback takes its data back into a unique_ptr, or
 * has the signal closure free it. Failures travel as a ShareOutcome carrying the activity's id and
 * the underlying error.
 */
#include "share_activities.h"

#include <memory>
#include <utility>

#include "cabinet/base/object_ptr.h"
#include "cabinet/share/share_payloads.h"
#include "share_sheet_observer.h"
#include "sheet_tag.h"

namespace cabinet::share {
namespace {

// These ids tie the offered activities to the branches of runActivity and also name the activity
// in its outcome.
constexpr const char* kCopy = "copy";
constexpr const char* kOpen = "open";
constexpr const char* kEmail = "email";
constexpr const char* kSave = "save";

// Needs a set error: its fields are read without a check.
bridge::UnderlyingError underlying(const GError* error) {
  return {g_quark_to_string(error->domain), error->code, error->message};
}

bool emailAvailable() {
  glib::CharPtr path(g_find_program_in_path("xdg-email"));
  return static_cast<bool>(path);
}

// The pointer leads into request.items, so it holds only while the request lives unchanged. Later
// URLs are ignored.
const ShareItem* firstUrl(const ShareRequest& request) {
  for (const ShareItem& item : request.items)
    if (item.kind == ShareItem::Kind::Url) return &item;
  return nullptr;
}

// Offers the same items as plain text and, when there are URIs, as a URI list; the program that
// pastes picks the format it understands.
ShareOutcome copyToClipboard(const ShareRequest& request, GtkWindow* parent) {
  ClipboardPayload payload = clipboardPayload(request);
  std::vector<GdkContentProvider*> providers;
  providers.push_back(gdk_content_provider_new_typed(G_TYPE_STRING, payload.text.c_str()));
  if (!payload.uriList.empty()) {
    // The provider takes its own reference to the bytes, so the handle may drop this one at the
    // end of the block.
    glib::Handle<GBytes, g_bytes_unref> bytes(
        g_bytes_new(payload.uriList.data(), payload.uriList.size()));
    providers.push_back(gdk_content_provider_new_for_bytes("text/uri-list", bytes.get()));
  }
  // The union takes over the providers.
  glib::ObjectPtr<GdkContentProvider> content = glib::ObjectPtr<GdkContentProvider>::adopt(
      gdk_content_provider_new_union(providers.data(), providers.size()));
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(parent));
  if (!gdk_clipboard_set_content(clipboard, content.get())) {
    return ShareOutcome::failed(kCopy, {"cabinet-share", 0, "The clipboard refused the items"});
  }
  return ShareOutcome::done(kCopy);
}

void openUrl(const std::string& url, GtkWindow* parent, ActivityDone done) {
  auto context = glib::ObjectPtr<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(parent))));
  // A C callback carries one pointer, so the function object moves to the heap; the callback's
  // unique_ptr frees it after the answer.
  auto* pending = new ActivityDone(std::move(done));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ActivityDone> done(static_cast<ActivityDone*>(data));
        glib::ErrorPtr error;
        if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
          (*done)(ShareOutcome::done(kOpen));
        } else {
          (*done)(ShareOutcome::failed(kOpen, underlying(error.get())));
        }
      },
      pending);
}

// Success means that xdg-email exited with status 0, not that a message was sent.
void sendEmail(const ShareRequest& request, ActivityDone done) {
  std::vector<std::string> command = emailCommand(request);
  std::vector<char*> argv;
  // The pointers lead into the strings of `command`, which must stay in place until the spawn call
  // returns.
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  glib::ErrorPtr error;
  // An argv vector, never a shell line: the items cannot become commands.
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, error.out())) {
    // No child exists, so no watch will fire: the answer has to be given here.
    done(ShareOutcome::failed(kEmail, underlying(error.get())));
    return;
  }
  // The exit status can be collected here only because G_SPAWN_DO_NOT_REAP_CHILD leaves the child
  // to this watch.
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        std::unique_ptr<ActivityDone> done(static_cast<ActivityDone*>(data));
        g_spawn_close_pid(child);
        glib::ErrorPtr failure;
        if (g_spawn_check_wait_status(status, failure.out())) {
          (*done)(ShareOutcome::done(kEmail));
        } else {
          (*done)(ShareOutcome::failed(kEmail, underlying(failure.get())));
        }
      },
      new ActivityDone(std::move(done)));
}

// Copies the files one after the other into their destinations.
struct CopyJob {
  // Source first, destination second.
  std::vector<std::pair<glib::ObjectPtr<GFile>, glib::ObjectPtr<GFile>>> copies;
  size_t next = 0;
  GFileCopyFlags flags = G_FILE_COPY_NONE;
  ActivityDone done;
};

// The job has one owner at a time: this function, then the pending copy through release(), then
// the callback, which passes it on to the next round. An empty list is answered as done at once.
void copyNext(std::unique_ptr<CopyJob> job) {
  if (job->next == job->copies.size()) {
    job->done(ShareOutcome::done(kSave));
    return;
  }
  auto& [from, to] = job->copies[job->next++];
  // Read into locals before the call: the order in which arguments are evaluated is not fixed, and
  // `job` is null after release().
  GFile* source = from.get();
  GFile* destination = to.get();
  GFileCopyFlags flags = job->flags;
  g_file_copy_async(
      source, destination, flags, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CopyJob> job(static_cast<CopyJob*>(data));
        glib::ErrorPtr error;
        // The first failure ends the job. Files copied before it stay, and later ones are not
        // tried.
        if (!g_file_copy_finish(G_FILE(object), result, error.out())) {
          job->done(ShareOutcome::failed(kSave, underlying(error.get())));
          return;
        }
        copyNext(std::move(job));
      },
      job.release());
}

void saveCopies(const ShareRequest& request, GtkWindow* parent, ActivityDone done) {
  std::vector<std::string> files = localFiles(request);
  bool single = files.size() == 1;
  // One file: the user names the copy. Several: the user picks a folder.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      single ? "Save a copy" : "Save copies to a folder", parent,
      single ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  markAsShareSheet(dialog);
  if (single) {
    glib::CharPtr name(g_path_get_basename(files.front().c_str()));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.get());
  }
  // Belongs to the signal's closure, whose destroy notify deletes it, so the handler must not.
  struct Pending {
    std::vector<std::string> files;
    ActivityDone done;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        // Moved out before the dialog is destroyed, so the rest does not depend on the closure
        // that owns `pending`.
        ActivityDone done = std::move(pending->done);
        std::vector<std::string> files = std::move(pending->files);
        // The choice must be read while the dialog still exists. Any response but Accept, such as
        // closing the dialog, leaves this null and ends as canceled.
        glib::ObjectPtr<GFile> chosen = glib::ObjectPtr<GFile>::adopt(
            response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                            : nullptr);
        gtk_window_destroy(GTK_WINDOW(dialog));
        if (!done) return;
        if (!chosen) {
          done(ShareOutcome::canceled());
          return;
        }
        auto job = std::make_unique<CopyJob>();
        job->done = std::move(done);
        if (files.size() == 1) {
          // The chooser has already asked before replacing a file.
          job->flags = G_FILE_COPY_OVERWRITE;
          job->copies.emplace_back(
              glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(files[0].c_str())), chosen);
        } else {
          // Each file keeps its base name: "/a/x.txt" saved to "/b" becomes "/b/x.txt". The flags
          // stay G_FILE_COPY_NONE, so a file already there is not replaced and the copy fails
          // instead.
          for (const std::string& path : files) {
            glib::CharPtr name(g_path_get_basename(path.c_str()));
            job->copies.emplace_back(
                glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str())),
                glib::ObjectPtr<GFile>::adopt(g_file_get_child(chosen.get(), name.get())));
          }
        }
        copyNext(std::move(job));
      }),
      new Pending{std::move(files), std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_window_present(GTK_WINDOW(dialog));
  if (ShareSheetObserver* observer = shareSheetObserver())
    observer->fileChooserShown(GTK_FILE_CHOOSER(dialog));
}

}  // namespace

// Save and open are offered under the same conditions their activities rely on, so change both
// together.
std::vector<Activity> availableActivities(const ShareRequest& request) {
  std::vector<Activity> activities{{kCopy, "Copy"}};
  if (firstUrl(request)) activities.push_back({kOpen, "Open"});
  if (emailAvailable()) activities.push_back({kEmail, "Email"});
  if (!localFiles(request).empty()) activities.push_back({kSave, "Save…"});
  return activities;
}

// `done` may be called before this returns: for copy, for an unknown id, for open without a URL
// and when the mail program cannot start. Callers must have their state ready first.
void runActivity(const std::string& id, const ShareRequest& request, GtkWindow* parent,
                 ActivityDone done) {
  if (id == kCopy) {
    done(copyToClipboard(request, parent));
  } else if (id == kOpen) {
    const ShareItem* url = firstUrl(request);
    if (!url) {
      done(ShareOutcome::failed(kOpen, {"cabinet-share", 0, "There is nothing to open"}));
      return;
    }
    openUrl(url->value, parent, std::move(done));
  } else if (id == kEmail) {
    sendEmail(request, std::move(done));
  } else if (id == kSave) {
    saveCopies(request, parent, std::move(done));
  } else {
    done(ShareOutcome::failed(id, {"cabinet-share", 0, "Unknown activity " + id}));
  }
}

}  // namespace cabinet::share
