/*
 * Builds the web view for one game, loads its first page and carries calls between that page and
 * the native services. viewDidLoad makes the view, the channel and the services in that order,
 * connects the signals and then loads. A call arrives as a script message, or as a user message
 * with its long strings in a memfd; both ways check origin, secret and realm before the registry
 * gets the call. Script calls wait for the end of the main loop's turn, and an upload flushes them
 * first, so calls keep their order. URL opens wait until a main frame announces its realm.
 */
#include "cabinet/bridge/host_controller.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/main_thread.h"
#include "cabinet/base/unique_fd.h"
#include "cabinet/bridge/log.h"
#include "cabinet/bridge/origin.h"
#include "cabinet/bridge/page_message.h"
#include "cabinet/bridge/service_registry.h"
#include "cabinet/bridge/web_context.h"
#include "cabinet/webview/canvas_acceleration.h"
#include "cabinet/webview/navigation_policy.h"
#include "cabinet/webview/network_session.h"
#include "cabinet/webview/page_recovery.h"
#include "cabinet/webview/spent_process.h"
#include "cabinet/webview/webkit_cookie_store.h"
#include "cabinet/webview/webkit_permissions.h"
#include "page_channel.h"

namespace cabinet::bridge {
namespace {

// Window data key under which setWindow leaves a bare pointer to the controller for fromWindow;
// the destructor takes it away again.
constexpr const char* kControllerKey = "cabinet-host-controller";

// What services see of their bridge; outlives neither the channel nor the
// configuration it copies.
class HostServiceHost : public ServiceHost {
 public:
  HostServiceHost(InstanceConfiguration configuration, std::weak_ptr<PageChannel> channel)
      : configuration_(std::move(configuration)), channel_(std::move(channel)) {}
  void emitEvent(std::string_view service, std::string_view eventName, Json payload) override {
    // An event sent after the channel has gone is dropped.
    if (auto channel = channel_.lock()) channel->sendEvent(service, eventName, std::move(payload));
  }
  const InstanceConfiguration& instanceConfiguration() const override { return configuration_; }

 private:
  const InstanceConfiguration configuration_;
  // Weak, so that a service holding on to its host does not keep the channel alive.
  const std::weak_ptr<PageChannel> channel_;
};

// The long strings of a call that came through the extension, read from the
// memfd beside it straight into the strings the options will hold.
std::optional<std::vector<std::string>> readUploadedStrings(GVariant* lengths, GUnixFDList* fds) {
  if (fds == nullptr || g_unix_fd_list_get_length(fds) != 1) return std::nullopt;
  // The list gives out a duplicate of its descriptor, or -1 on failure, so this one is ours to
  // close.
  base::UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));
  if (!fd) return std::nullopt;
  gsize count = 0;
  // The sizes point into the variant's own data: the caller must keep `lengths` alive until this
  // returns.
  const auto* sizes =
      static_cast<const guint64*>(g_variant_get_fixed_array(lengths, &count, sizeof(guint64)));
  // Only a memfd: reading any other kind of file the web process might pass
  // (a pipe, a file on a stalling file system) could block the main thread.
  if (fcntl(fd.get(), F_GET_SEALS) < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::uint64_t left = static_cast<std::uint64_t>(info.st_size);
  std::vector<std::string> strings;
  strings.reserve(count);
  off_t offset = 0;
  for (gsize i = 0; i < count; ++i) {
    // Comparing with what is left, before subtracting, keeps the unsigned count from wrapping and
    // bounds the allocation by the file's size. In an 8-byte memfd, lengths 5 and 3 are read at
    // offsets 0 and 5; lengths 5 and 4 stop here, as 4 is more than the 3 left.
    if (sizes[i] > left) return std::nullopt;  // lengths that the memfd does not hold
    left -= sizes[i];
    std::string& text = strings.emplace_back(static_cast<std::size_t>(sizes[i]), '\0');
    const base::FdTransfer read = base::readFull(fd.get(), text.data(), text.size(), offset);
    // One short string spoils the whole call: the caller gets no partial list.
    if (!read.ok() || read.bytes < text.size()) return std::nullopt;
    offset += static_cast<off_t>(read.bytes);
  }
  return strings;
}

// The reply's name is what sets a refusal apart from the "cabinet.accepted" of a call that got
// through.
void refuseUpload(WebKitUserMessage* message) {
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new("cabinet.refused", g_variant_new("(s)", "The message was refused.")));
}

}  // namespace

struct HostController::Impl {
  WebContext* webContext = nullptr;
  InstanceConfiguration configuration;
  std::vector<ServiceFactory> factories;
  ServiceRegistry registry;
  std::shared_ptr<HostServiceHost> serviceHost;
  std::shared_ptr<PageChannel> channel;
  glib::ObjectPtr<WebKitWebView> webView;
  GtkWindow* window = nullptr;
  // In order of arrival; emptied when a main frame announces a named realm.
  std::vector<std::string> heldUrls;
  // Goes true with the first named realm of a main frame and stays true, so openUrls also asks
  // whether the channel has a main realm now.
  bool runtimeReady = false;
  std::function<void()> sharedMemoryReached;
  webview::PageRecovery recovery;
  // Calls taken from the page in one turn of the main loop, handed to the
  // services together at its end: one wake of a service's thread for all of
  // them instead of one per call.
  struct HeldCall {
    std::uint64_t id;
    PageCall call;
  };
  std::vector<HeldCall> heldCalls;
  // Nonzero just while an idle source is pending; that source holds a bare pointer to this Impl.
  guint heldCallsSource = 0;
  // Also before a call that came another way, which must not overtake them.
  void dispatchHeldCalls() {
    // A source is still pending when an upload flushes early. The idle callback sets the id to 0
    // before it comes here, so it does not remove itself.
    if (heldCallsSource) g_source_remove(std::exchange(heldCallsSource, 0));
    // Taken out first, so that a call added during dispatch goes to a fresh list and not into the
    // vector being walked.
    auto calls = std::exchange(heldCalls, {});
    for (auto& held : calls)
      registry.dispatch(held.id, held.call.service, held.call.method, std::move(held.call.options),
                        channel);
  }
};

HostController::HostController(WebContext& webContext, InstanceConfiguration configuration,
                               std::vector<ServiceFactory> services)
    : impl_(std::make_unique<Impl>()) {
  impl_->webContext = &webContext;
  impl_->configuration = std::move(configuration);
  impl_->factories = std::move(services);
  // Bound to the stored copy, because the parameter has been moved from.
  const InstanceConfiguration& game = impl_->configuration;
  impl_->recovery.setHelp(
      {game.title, game.homepage, game.developerName, game.developerEmail, game.consoleLog});
}

HostController::~HostController() {
  // The pending source would otherwise run with a freed Impl. Calls still held are dropped.
  if (impl_->heldCallsSource) g_source_remove(impl_->heldCallsSource);
  // Producers blocked on a full page must be let go before the queues join.
  if (impl_->channel) impl_->channel->detach();
  impl_->registry.shutdown();
  // Others may hold references to the view and its content manager and outlive the controller, so
  // handlers that carry `this` must come off both objects.
  if (impl_->webView) {
    g_signal_handlers_disconnect_by_data(impl_->webView.get(), this);
    auto* manager = webkit_web_view_get_user_content_manager(impl_->webView.get());
    g_signal_handlers_disconnect_by_data(manager, this);
  }
  // Another controller may have taken the window over since; its entry must stay.
  if (impl_->window && g_object_get_data(G_OBJECT(impl_->window), kControllerKey) == this)
    g_object_set_data(G_OBJECT(impl_->window), kControllerKey, nullptr);
}

WebViewConfiguration HostController::webViewConfiguration(
    const InstanceConfiguration& configuration) {
  WebViewConfiguration result;
  // ref() because the WebContext keeps its own reference; the manager and the settings below are
  // new, so adopt() takes over their first one.
  result.webContext = glib::ObjectPtr<WebKitWebContext>::ref(impl_->webContext->context());
  result.networkSession = webview::createNetworkSession(configuration);
  result.userContentManager =
      glib::ObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  result.settings = glib::ObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(result.settings.get(), configuration.inspector);
  // Games start their music without a click.
  webkit_settings_set_media_playback_requires_user_gesture(result.settings.get(), FALSE);
  // The engine's own console output stays off; the extension gives the runtime a `print` that
  // escapes each message before writing it to stdout.
  webkit_settings_set_enable_write_console_messages_to_stdout(result.settings.get(), FALSE);
  webkit_settings_set_enable_2d_canvas_acceleration(
      result.settings.get(), webview::canvasAccelerated(configuration.canvasAcceleration,
                                                        webview::runningEngineVersion()));
  return result;
}

// A second call does nothing. The virtual webViewConfiguration is asked here and not in the
// constructor, where a subclass's override would not be reached yet.
void HostController::viewDidLoad() {
  if (impl_->webView) return;
  WebViewConfiguration configuration = webViewConfiguration(impl_->configuration);
  // A cookie store that came with the configuration wins over the web view's.
  if (configuration.networkSession && !impl_->configuration.cookieStore)
    impl_->configuration.cookieStore =
        webview::makeWebKitCookieStore(configuration.networkSession.get());

  // Autoplay as the permission policy says.
  auto policies = webview::makeWebsitePolicies();
  // The web context, network session and content manager can be given at construction only, hence
  // g_object_new with properties.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", configuration.webContext.get(),
                   "network-session", configuration.networkSession.get(), "user-content-manager",
                   configuration.userContentManager.get(), "settings", configuration.settings.get(),
                   "website-policies", policies.get(), nullptr));
  // The floating reference becomes a real one (count 1), the pointer adds its own (2), and the
  // unref below brings it back to 1.
  impl_->webView = glib::ObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  g_object_unref(view);  // the sink's reference; ours is the one above
  impl_->channel = std::make_shared<PageChannel>(view);
  // Made once the cookie store is filled in: this object copies the configuration, so a later
  // change would not reach the services.
  impl_->serviceHost = std::make_shared<HostServiceHost>(impl_->configuration, impl_->channel);

  for (auto& factory : impl_->factories) {
    // A null factory, or one that answers null, is passed over.
    std::shared_ptr<Service> service = factory ? factory(*this) : nullptr;
    if (!service) continue;
    // The factory has already run by now, but a service turned down here is neither attached nor
    // loaded.
    if (!impl_->registry.add(service).ok()) {
      logLine({"[Cabinet] a second service named", service->bridgeName(), "was not registered"});
      continue;
    }
    service->attach(impl_->serviceHost);
  }
  // A loop of its own, so that each load step finds every service registered and attached.
  for (const auto& service : impl_->registry.services()) service->load();
  // Must come before the page is loaded: a web process receives the method tables when it starts.
  impl_->webContext->setRuntimeServices(impl_->registry.describe());

  auto* manager = configuration.userContentManager.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kMessageHandlerName, nullptr);
  // The signal's detail has to match the handler name registered above. TRUE ends the emission,
  // since receiveMessage has by then answered the reply or passed it to the channel.
  g_signal_connect(
      manager, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer self) -> gboolean {
        static_cast<HostController*>(self)->receiveMessage(value, reply);
        return TRUE;
      }),
      this);
  g_signal_connect(
      view, "user-message-received",
      G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean {
        return static_cast<HostController*>(self)->receiveUserMessage(message);
      }),
      this);
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
        Impl& impl = *static_cast<HostController*>(self)->impl_;
        // The channel lets go of the old page before the recovery gets its turn, which may load a
        // new one.
        impl.channel->pageGone();
        impl.recovery.pageEnded(view, impl.window, reason, impl.webContext->indexUrl());
      }),
      this);
  // The policies go in before the load, so that they already apply to the first page.
  webview::installNavigationPolicy(view, impl_->webContext->appOrigin());
  webview::installPermissionPolicy(view);
  webview::installSpentProcessRelease(view);
  webkit_web_view_load_uri(view, impl_->webContext->indexUrl().c_str());
}

// Sorts a script message by its decoded kind. Anything that is not a string, or comes while the
// view shows another origin, keeps the initial refusal, matches no branch and ends at the error
// reply at the bottom.
void HostController::receiveMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  base::checkMainThread("HostController::receiveMessage");
  const char* uri = webkit_web_view_get_uri(impl_->webView.get());
  glib::CharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  PageMessage message = PageRefusal{"not a string"};
  if (uri != nullptr && urlHasOrigin(uri, impl_->webContext->appOrigin()) && text)
    message = decodePageMessage(text.get(), impl_->webContext->secret());
  if (auto* call = std::get_if<PageCall>(&message)) {
    // Only a realm the extension registered for an app frame, still live.
    const auto id =
        impl_->channel->beginCall(call->realm, call->id, reply, jsc_value_get_context(value));
    // Without an id the call falls through: no later branch matches a PageCall, so it is refused.
    if (id) {
      impl_->heldCalls.push_back({*id, std::move(*call)});
      // The first call of a turn adds the source and later ones just join the list: three calls in
      // one turn make one source and one dispatch of three. The high priority lets it run ahead of
      // ordinary events.
      if (impl_->heldCallsSource == 0)
        impl_->heldCallsSource = g_idle_add_full(
            G_PRIORITY_HIGH,
            +[](gpointer data) -> gboolean {
              auto* impl = static_cast<Impl*>(data);
              impl->heldCallsSource = 0;  // this source ends here
              impl->dispatchHeldCalls();
              return G_SOURCE_REMOVE;
            },
            impl_.get(), nullptr);
      return;
    }
  }
  if (auto* close = std::get_if<PageClose>(&message)) {
    auto done = glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(value)));
    // Answered before the close, which may take the page and its pending reply away.
    webkit_script_message_reply_return_value(reply, done.get());
    // A realm other than the main frame's gets its answer, but cannot close the window.
    if (close->realm == impl_->channel->mainRealm())
      webkit_web_view_try_close(impl_->webView.get());
    return;
  }
  if (std::holds_alternative<PageSharedMemory>(message)) {
    auto done = glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(value)));
    // Answered first, as the callback is free to replace the page that waits for the reply.
    webkit_script_message_reply_return_value(reply, done.get());
    if (impl_->sharedMemoryReached) impl_->sharedMemoryReached();
    return;
  }
  if (auto* leave = std::get_if<PageLeave>(&message)) {
    auto done = glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(value)));
    webkit_script_message_reply_return_value(reply, done.get());
    // As with closing, a subframe's request is answered with null and nothing more happens.
    if (leave->realm == impl_->channel->mainRealm())
      webview::leaveForBrowser(impl_->webView.get(), leave->url.c_str(),
                               impl_->webContext->appOrigin());
    return;
  }
  // Refused: no service hears of it.
  webkit_script_message_reply_return_error_message(reply, "The message was refused.");
}

// True means the message was one of the two names known here, even when it was refused or
// malformed; false leaves any other name to other handlers.
bool HostController::receiveUserMessage(WebKitUserMessage* message) {
  base::checkMainThread("HostController::receiveUserMessage");
  if (g_strcmp0(webkit_user_message_get_name(message), "cabinet.call") == 0) {
    // A call with long strings, sent by the runtime through the extension: the
    // same origin and secret checks as a script message.
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const char* uri = webkit_web_view_get_uri(impl_->webView.get());
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sat)")) ||
        uri == nullptr || !urlHasOrigin(uri, impl_->webContext->appOrigin())) {
      refuseUpload(message);
      return true;
    }
    const char* text = nullptr;
    GVariant* lengths = nullptr;
    // "&s" borrows the text from the message's parameters, while "@at" yields a reference of its
    // own that lengthsOwner must release.
    g_variant_get(parameters, "(&s@at)", &text, &lengths);
    glib::Handle<GVariant, g_variant_unref> lengthsOwner(lengths);
    auto strings = readUploadedStrings(lengths, webkit_user_message_get_fd_list(message));
    PageMessage decoded = PageRefusal{"unreadable strings"};
    if (strings)
      decoded = decodePageMessage(text, impl_->webContext->secret(), std::move(*strings));
    auto* call = std::get_if<PageCall>(&decoded);
    // This way has no script reply to keep, hence the two nulls; the "cabinet.accepted" message
    // below just says that the call was taken.
    const auto id =
        call ? impl_->channel->beginCall(call->realm, call->id, nullptr, nullptr) : std::nullopt;
    if (!id) {
      refuseUpload(message);
      return true;
    }
    webkit_user_message_send_reply(message, webkit_user_message_new("cabinet.accepted", nullptr));
    // If the page posted call A as a script message and then uploaded B in the same turn, A is
    // still held here and must reach the services before B.
    impl_->dispatchHeldCalls();
    impl_->registry.dispatch(*id, call->service, call->method, std::move(call->options),
                             impl_->channel);
    return true;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), "cabinet.realm") != 0) return false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // A malformed announcement is claimed and dropped without touching any realm.
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sbt)")))
    return true;
  const char* realm = nullptr;
  gboolean mainFrame = FALSE;
  guint64 frameId = 0;
  g_variant_get(parameters, "(&sbt)", &realm, &mainFrame, &frameId);
  // An empty realm is passed on too: the extension sends one when a frame's new document has no
  // runtime, to end what the frame had before.
  impl_->channel->realmStarted(realm, mainFrame, frameId);
  // A subframe's realm, or an empty one, does not release the held URLs.
  if (mainFrame && realm[0] != '\0') {
    impl_->runtimeReady = true;
    // Emptied in the same step, so that the realm of a later page does not deliver these URLs
    // again.
    auto urls = std::exchange(impl_->heldUrls, {});
    for (const auto& url : urls) impl_->channel->sendEvent("", "appUrlOpen", Json{{"url", url}});
  }
  return true;
}

WebKitWebView* HostController::webView() const noexcept {
  return impl_->webView.get();
}

GtkWidget* HostController::view() const noexcept {
  // Null before viewDidLoad as well: the cast lets a null pointer through.
  return GTK_WIDGET(impl_->webView.get());
}

void HostController::setWindow(GtkWindow* window) {
  impl_->window = window;
  // No reference is taken on the window. A null window is just recorded, as there is nothing to
  // hang the pointer on.
  if (window) g_object_set_data(G_OBJECT(window), kControllerKey, this);
}

GtkWindow* HostController::window() const noexcept {
  return impl_->window;
}

HostController* HostController::fromWindow(GtkWindow* window) {
  if (!window) return nullptr;
  // A window without the key gives null.
  return static_cast<HostController*>(g_object_get_data(G_OBJECT(window), kControllerKey));
}

const InstanceConfiguration& HostController::instanceConfiguration() const noexcept {
  return impl_->configuration;
}

const std::vector<std::shared_ptr<Service>>& HostController::services() const noexcept {
  return impl_->registry.services();
}

void HostController::setPageMediaSuspended(bool suspended) {
  // Before viewDidLoad there is no channel, and the request is dropped and not kept for later.
  if (impl_->channel)
    impl_->channel->sendEvent(kPageMediaEventService, suspended ? "suspend" : "resume",
                              Json::object());
}

bool HostController::pageGaveUp() const noexcept {
  return impl_->recovery.gaveUp();
}

void HostController::setSharedMemoryReached(std::function<void()> reached) {
  impl_->sharedMemoryReached = std::move(reached);
}

void HostController::loadPageAgain() {
  WebKitWebView* view = impl_->webView.get();
  if (view == nullptr) return;
  // Has to be asked for before the reload, because it concerns the next load.
  webview::releaseSpentProcessAfterNextLoad(view);
  webkit_web_view_reload(view);
}

void HostController::openUrls(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    // Checked anew for each URL. One that cannot be sent now waits for the next named main realm,
    // and receiveUserMessage then sends the held ones in the order they came.
    if (impl_->runtimeReady && impl_->channel && !impl_->channel->mainRealm().empty())
      impl_->channel->sendEvent("", "appUrlOpen", Json{{"url", url}});
    else
      impl_->heldUrls.push_back(url);
  }
}

}  // namespace cabinet::bridge
