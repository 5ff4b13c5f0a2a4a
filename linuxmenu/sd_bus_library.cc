// The sd-bus functions of the reader, forwarded to libsystemd once it is
// loaded (sd_bus_library.h).
#include "sd_bus_library.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdarg>

// Every function that the menu reader and the KDE backend call, but the two that take a variable
// argument list (below): its result type, name, parameters and arguments.
#define LINUXMENU_SD_BUS_FUNCTIONS(X)                                                                           \
  X(int, sd_bus_new, (sd_bus * *ret), (ret))                                                                   \
  X(int, sd_bus_set_address, (sd_bus * bus, const char* address), (bus, address))                              \
  X(int, sd_bus_set_bus_client, (sd_bus * bus, int b), (bus, b))                                               \
  X(int, sd_bus_set_method_call_timeout, (sd_bus * bus, uint64_t usec), (bus, usec))                           \
  X(int, sd_bus_start, (sd_bus * bus), (bus))                                                                  \
  X(int, sd_bus_is_ready, (sd_bus * bus), (bus))                                                               \
  X(int, sd_bus_process, (sd_bus * bus, sd_bus_message * *r), (bus, r))                                        \
  X(int, sd_bus_wait, (sd_bus * bus, uint64_t timeout_usec), (bus, timeout_usec))                              \
  X(int, sd_bus_get_n_queued_write, (sd_bus * bus, uint64_t * ret), (bus, ret))                                \
  X(int, sd_bus_call, (sd_bus * bus, sd_bus_message * m, uint64_t usec, sd_bus_error * e, sd_bus_message * *r), \
    (bus, m, usec, e, r))                                                                                      \
  X(int, sd_bus_send, (sd_bus * bus, sd_bus_message * m, uint64_t * cookie), (bus, m, cookie))                 \
  X(int, sd_bus_message_new_method_call,                                                                       \
    (sd_bus * bus, sd_bus_message * *m, const char* destination, const char* path, const char* interface,      \
     const char* member),                                                                                      \
    (bus, m, destination, path, interface, member))                                                            \
  X(int, sd_bus_message_set_auto_start, (sd_bus_message * m, int b), (m, b))                                   \
  X(int, sd_bus_message_set_expect_reply, (sd_bus_message * m, int b), (m, b))                                 \
  X(int, sd_bus_message_appendv, (sd_bus_message * m, const char* types, va_list ap), (m, types, ap))          \
  X(int, sd_bus_message_append_array, (sd_bus_message * m, char type, const void* ptr, size_t size),          \
    (m, type, ptr, size))                                                                                      \
  X(int, sd_bus_message_readv, (sd_bus_message * m, const char* types, va_list ap), (m, types, ap))            \
  X(int, sd_bus_message_read_basic, (sd_bus_message * m, char type, void* p), (m, type, p))                    \
  X(int, sd_bus_message_skip, (sd_bus_message * m, const char* types), (m, types))                             \
  X(int, sd_bus_message_enter_container, (sd_bus_message * m, char type, const char* contents),                \
    (m, type, contents))                                                                                       \
  X(int, sd_bus_message_exit_container, (sd_bus_message * m), (m))                                             \
  X(int, sd_bus_message_peek_type, (sd_bus_message * m, char* type, const char** contents), (m, type, contents)) \
  X(int, sd_bus_message_at_end, (sd_bus_message * m, int complete), (m, complete))                             \
  X(int, sd_bus_error_has_name, (const sd_bus_error* e, const char* name), (e, name))                         \
  X(int, sd_bus_error_is_set, (const sd_bus_error* e), (e))                                                    \
  X(int, sd_bus_error_set, (sd_bus_error * e, const char* name, const char* message), (e, name, message))      \
  X(int, sd_bus_get_unique_name, (sd_bus * bus, const char** unique), (bus, unique))                           \
  X(int, sd_bus_add_object,                                                                                    \
    (sd_bus * bus, sd_bus_slot * *slot, const char* path, sd_bus_message_handler_t callback, void* userdata),   \
    (bus, slot, path, callback, userdata))                                                                     \
  X(int, sd_bus_call_async,                                                                                    \
    (sd_bus * bus, sd_bus_slot * *slot, sd_bus_message * m, sd_bus_message_handler_t callback, void* userdata,  \
     uint64_t usec),                                                                                           \
    (bus, slot, m, callback, userdata, usec))                                                                  \
  X(int, sd_bus_flush, (sd_bus * bus), (bus))                                                                  \
  X(int, sd_bus_message_is_method_call, (sd_bus_message * m, const char* interface, const char* member),      \
    (m, interface, member))                                                                                    \
  X(int, sd_bus_reply_method_returnv, (sd_bus_message * call, const char* types, va_list ap), (call, types, ap))

namespace {

// The library's functions, all found or none.
struct SdBus {
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is the member's own name, no expression.
#define LINUXMENU_POINTER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
  // One null pointer for each function of the list. The leading :: in the type is needed because
  // the member bears the function's name and would otherwise be found in its place. The same list
  // drives the lookups in LoadSdBus and the forwarders, so a function added to it gets all three.
  LINUXMENU_SD_BUS_FUNCTIONS(LINUXMENU_POINTER)
#undef LINUXMENU_POINTER
  decltype(&::sd_bus_close_unref) sd_bus_close_unref = nullptr;
  // The members written out by hand are functions that return a pointer or nothing, for which the
  // list's forwarder, with its -ENOSYS, does not fit. Each needs its member here, its Find in
  // LoadSdBus and its own forwarder at the end.
  decltype(&::sd_bus_message_unref) sd_bus_message_unref = nullptr;
  decltype(&::sd_bus_error_free) sd_bus_error_free = nullptr;
  decltype(&::sd_bus_message_ref) sd_bus_message_ref = nullptr;
  decltype(&::sd_bus_message_get_sender) sd_bus_message_get_sender = nullptr;
  decltype(&::sd_bus_message_get_error) sd_bus_message_get_error = nullptr;
  decltype(&::sd_bus_slot_unref) sd_bus_slot_unref = nullptr;
};

// What the forwarders call through: all null until LoadSdBus succeeds, then set once and not
// changed again. No lock guards it, so the first load has to be over before another thread uses
// sd-bus.
SdBus g_sdBus;
bool g_tried = false;
// Empty after a try means that the load succeeded; before the first try it says nothing, which is
// why g_tried is kept apart.
std::string g_loadError;

// Finds name in library into *pointer; false when it is missing.
template <typename Pointer>
bool Find(void* library, const char* name, Pointer* pointer, std::string* missing) {
  *pointer = reinterpret_cast<Pointer>(dlsym(library, name));
  // Only the first missing name is kept, for the error text. LoadSdBus runs through all its
  // lookups and then judges them by this string, not by the single results.
  if (!*pointer && missing->empty()) *missing = name;
  return *pointer != nullptr;
}

}  // namespace

namespace linuxmenu {

// The first call does the work and records its outcome; later calls go straight to the two lines
// at the end and report the same outcome again. *error is written only on failure.
bool LoadSdBus(std::string* error) {
  if (!g_tried) {
    g_tried = true;
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call.
    // RTLD_LOCAL keeps the library's names out of the global scope, where this program has
    // functions of the same names. The lookups go through this handle, so they find the library's
    // functions and not the forwarders, which would otherwise call themselves.
    void* library = dlopen(kSdBusLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, and a std::string must not be built from null, hence the test
      // when the text is put together.
      const char* why = dlerror();
      g_loadError = std::string(kSdBusLibrary) + " cannot be loaded" + (why ? std::string(": ") + why : "");
    } else {
      // Filled on the side and copied to g_sdBus only when complete. With a single name missing
      // the forwarders all stay in their unloaded state, so no caller meets a half-working sd-bus.
      SdBus found;
      std::string missing;
// For sd_bus_new this becomes Find(library, "sd_bus_new", &found.sd_bus_new, &missing).
#define LINUXMENU_FIND(result, name, parameters, arguments) Find(library, #name, &found.name, &missing);
      LINUXMENU_SD_BUS_FUNCTIONS(LINUXMENU_FIND)
#undef LINUXMENU_FIND
      Find(library, "sd_bus_close_unref", &found.sd_bus_close_unref, &missing);
      // A hand-written member without its line here would stay null while the load still reports
      // success, and its forwarder would go on answering as if nothing were loaded.
      Find(library, "sd_bus_message_unref", &found.sd_bus_message_unref, &missing);
      Find(library, "sd_bus_error_free", &found.sd_bus_error_free, &missing);
      Find(library, "sd_bus_message_ref", &found.sd_bus_message_ref, &missing);
      Find(library, "sd_bus_message_get_sender", &found.sd_bus_message_get_sender, &missing);
      Find(library, "sd_bus_message_get_error", &found.sd_bus_message_get_error, &missing);
      Find(library, "sd_bus_slot_unref", &found.sd_bus_slot_unref, &missing);
      // The library stays loaded for the process: nothing of it is ever called after a failed find.
      if (missing.empty()) g_sdBus = found;
      else g_loadError = std::string(kSdBusLibrary) + " has no " + missing;
    }
  }
  // On a repeated call after a failure this hands out the stored reason without touching the
  // library.
  if (!g_loadError.empty()) *error = g_loadError;
  return g_loadError.empty();
}

}  // namespace linuxmenu

// The forwarders, with the library's own names and signatures (the reader
// calls them as declared in <systemd/sd-bus.h>).
extern "C" {

// The parameters and arguments come in their own parentheses, so their commas do not split the
// macro's arguments and they can be pasted as they are. For sd_bus_start the body becomes: return
// g_sdBus.sd_bus_start ? g_sdBus.sd_bus_start (bus) : -ENOSYS.
#define LINUXMENU_FORWARD(result, name, parameters, arguments) \
  result name parameters { return g_sdBus.name ? g_sdBus.name arguments : -ENOSYS; }
LINUXMENU_SD_BUS_FUNCTIONS(LINUXMENU_FORWARD)
#undef LINUXMENU_FORWARD

sd_bus* sd_bus_close_unref(sd_bus* bus) { return g_sdBus.sd_bus_close_unref ? g_sdBus.sd_bus_close_unref(bus) : nullptr; }

// Has to work without the library: Reply's destructor calls it even for a reply that never held a
// message. Null is also what the library's own function returns, so assigning the result clears
// the caller's pointer in both cases.
sd_bus_message* sd_bus_message_unref(sd_bus_message* m) {
  return g_sdBus.sd_bus_message_unref ? g_sdBus.sd_bus_message_unref(m) : nullptr;
}

void sd_bus_error_free(sd_bus_error* e) {
  if (g_sdBus.sd_bus_error_free) g_sdBus.sd_bus_error_free(e);
}

// Null before a load means that no reference was taken, so there is none to release.
sd_bus_message* sd_bus_message_ref(sd_bus_message* m) {
  return g_sdBus.sd_bus_message_ref ? g_sdBus.sd_bus_message_ref(m) : nullptr;
}

const char* sd_bus_message_get_sender(sd_bus_message* m) {
  return g_sdBus.sd_bus_message_get_sender ? g_sdBus.sd_bus_message_get_sender(m) : nullptr;
}

// The library also gives null for a message that is not an error, so null does not show whether
// sd-bus is loaded.
const sd_bus_error* sd_bus_message_get_error(sd_bus_message* m) {
  return g_sdBus.sd_bus_message_get_error ? g_sdBus.sd_bus_message_get_error(m) : nullptr;
}

sd_bus_slot* sd_bus_slot_unref(sd_bus_slot* slot) {
  return g_sdBus.sd_bus_slot_unref ? g_sdBus.sd_bus_slot_unref(slot) : nullptr;
}

// C cannot pass "..." on to another function, so the arguments are packed into a va_list for the
// variant of the call that takes one. That is a forwarder from the list, and it supplies the
// -ENOSYS when nothing is loaded.
int sd_bus_reply_method_return(sd_bus_message* call, const char* types, ...) {
  va_list ap;
  va_start(ap, types);
  int r = sd_bus_reply_method_returnv(call, types, ap);
  va_end(ap);
  return r;
}

// The letters of types decide how many arguments are taken and of which type, so the two must
// agree; the compiler does not convert them.
int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
  va_list ap;
  va_start(ap, types);
  int r = sd_bus_message_appendv(m, types, ap);
  va_end(ap);
  return r;
}

// Here the arguments are addresses to write to, one for each basic value: "(uu)" takes two
// uint32_t pointers, as in ReadVariantPair, and the parentheses take none.
int sd_bus_message_read(sd_bus_message* m, const char* types, ...) {
  va_list ap;
  va_start(ap, types);
  int r = sd_bus_message_readv(m, types, ap);
  // Each va_start needs its va_end in the same function, so the result is held in r until then.
  va_end(ap);
  return r;
}

}  // extern "C"
