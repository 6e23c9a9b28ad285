// A stand-in for the desktop's session manager on the test's own session bus:
// it records the inhibitors the shell asks for, one line each on stdout.
#include <gio/gio.h>
#include <stdio.h>

// GDBus checks calls against this description and refuses unknown methods or wrong argument types
// itself, so onCall can unpack its parameters without checks and treat its last branch as
// IsInhibited.
static const char kInterface[] =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='Uninhibit'><arg type='u' direction='in'/></method>"
    "<method name='IsInhibited'><arg type='u' direction='in'/><arg type='b' "
    "direction='out'/></method>"
    "</interface></node>";

// Counts the Inhibit calls and doubles as the latest cookie: the first caller gets 1, the second
// 2.
static guint inhibitors = 0;

static void onCall(GDBusConnection* connection, const char* sender, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (g_str_equal(method, "Inhibit")) {
    const char* app = NULL;
    const char* reason = NULL;
    guint32 xid = 0, flags = 0;
    // The & forms borrow the strings from the parameters, so they are not freed here.
    g_variant_get(parameters, "(&su&su)", &app, &xid, &reason, &flags);
    printf("INHIBIT app=%s flags=%u\n", app, flags);
    // Output to a pipe is buffered in blocks, so without the flush a waiting reader would not see
    // the line. It is out before the caller gets its reply.
    fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++inhibitors));
  } else if (g_str_equal(method, "Uninhibit")) {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    printf("UNINHIBIT %u\n", cookie);
    fflush(stdout);
    // A null value sends an empty reply, which the caller still needs for its call to end.
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", inhibitors > 0));
  }
}

// Runs once the bus is connected but before the name is requested, so the object is in place when
// clients find the name.
static void onBus(GDBusConnection* connection, const char* name, gpointer data) {
  (void)name, (void)data;
  static const GDBusInterfaceVTable vtable = {onCall, NULL, NULL, {0}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  g_dbus_connection_register_object(connection, "/org/gnome/SessionManager", info->interfaces[0],
                                    &vtable, NULL, NULL, NULL);
  g_dbus_node_info_unref(info);
}

// The name is owned from here on, so a test can wait for this line before starting its client.
static void onName(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("READY\n");
  fflush(stdout);
}

int main(void) {
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, onBus,
                 onName, NULL, NULL, NULL);
  // Nothing quits this loop, so the process runs until it is ended from outside.
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
