// The print spooler's client library, loaded when the spooler is first used instead of at
// start: the program is not linked with it, so a run that never prints to a spooler pays
// nothing for the library and the shared libraries it brings, and a machine without it
// still runs the program and prints to devices.
//
// Each function the spooler code calls is defined here with the library's own signature
// and forwards to the library's function, looked up once. Without the library (or without
// the function) each call fails as it does when no spooler answers: no connection, no
// response, an invalid address, so a spooler destination gives "Device unavailable".
#include <cups/cups.h>
#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace {

// The handle is a function-local static, so the load is tried once, even when two threads arrive
// together, and a failed load stays null for the rest of the run. It is never closed, which keeps
// every pointer that Find hands out valid.
void* Library() {
#ifdef __APPLE__
  static void* const handle = ::dlopen("libcups.2.dylib", RTLD_NOW | RTLD_LOCAL);
#else
  // RTLD_LOCAL keeps the library's names out of the program's global scope, where functions of the
  // same names are defined below. RTLD_NOW resolves everything at the load, so an unusable library
  // gives null here and not a failure in a later call.
  static void* const handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
#endif
  return handle;
}

// Function is a function type, as decltype of the header's declaration gives it, so a call through
// the result is checked against the real signature. The name is only a string: the compiler cannot
// tell when it and the type belong to different functions.
template <typename Function>
Function* Find(const char* name) {
  void* const library = Library();
  if (library == nullptr) return nullptr;
  // The search starts from the library's own handle. A search of the whole program could find the
  // forwarder of the same name, which would then call itself without end.
  return reinterpret_cast<Function*>(::dlsym(library, name));
}

}  // namespace

// Declared extern "C" by the library's headers: these definitions keep that linkage.

const char* cupsServer() {
  // Looked up at the first call and kept, null included. The fallback is a string and not null
  // because SpoolerPrinter::Connect builds a string_view straight from the result.
  static auto* const real = Find<decltype(cupsServer)>("cupsServer");
  return real != nullptr ? real() : "";
}

const char* cupsUser() {
  static auto* const real = Find<decltype(cupsUser)>("cupsUser");
  return real != nullptr ? real() : "";
}

http_encryption_t cupsEncryption() {
  static auto* const real = Find<decltype(cupsEncryption)>("cupsEncryption");
  return real != nullptr ? real() : HTTP_ENCRYPTION_IF_REQUESTED;
}

int ippPort() {
  static auto* const real = Find<decltype(ippPort)>("ippPort");
  return real != nullptr ? real() : IPP_PORT;
}

// StatusFromIppStatus turns the fallback into kUnavailable. StatusOfResponse asks here whenever a
// response is null, so a request that could not be made ends as an unavailable printer.
ipp_status_t cupsLastError() {
  static auto* const real = Find<decltype(cupsLastError)>("cupsLastError");
  return real != nullptr ? real() : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

const char* cupsLastErrorString() {
  static auto* const real = Find<decltype(cupsLastErrorString)>("cupsLastErrorString");
  return real != nullptr ? real() : "the spooler's client library cannot be loaded";
}

void cupsSetPasswordCB2(cups_password_cb2_t cb, void* user_data) {
  static auto* const real = Find<decltype(cupsSetPasswordCB2)>("cupsSetPasswordCB2");
  if (real != nullptr) real(cb, user_data);
}

// Null stops both users of a connection at their first step: SpoolerPrinter::Open fails in
// Connect, and SpoolerDefaultDestination returns no name.
http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel) {
  static auto* const real = Find<decltype(httpConnect2)>("httpConnect2");
  return real != nullptr ? real(host, port, addrlist, family, encryption, blocking, msec, cancel)
                         : nullptr;
}

// The connection keeps cb and user_data, so what user_data points to must live as long as the
// connection is used.
void httpSetTimeout(http_t* http, double timeout, http_timeout_cb_t cb, void* user_data) {
  static auto* const real = Find<decltype(httpSetTimeout)>("httpSetTimeout");
  if (real != nullptr) real(http, timeout, cb, user_data);
}

// A negative descriptor is what SpoolerWatch takes for nothing to watch.
int httpGetFd(http_t* http) {
  static auto* const real = Find<decltype(httpGetFd)>("httpGetFd");
  return real != nullptr ? real(http) : -1;
}

void httpClose(http_t* http) {
  static auto* const real = Find<decltype(httpClose)>("httpClose");
  if (real != nullptr) real(http);
}

// The result is an errno value. ENOTCONN differs from ETIMEDOUT, which WriteByte tests for to
// report kNotReady.
int httpError(http_t* http) {
  static auto* const real = Find<decltype(httpError)>("httpError");
  return real != nullptr ? real(http) : ENOTCONN;
}

int httpFlushWrite(http_t* http) {
  static auto* const real = Find<decltype(httpFlushWrite)>("httpFlushWrite");
  return real != nullptr ? real(http) : -1;
}

// The fallback lies below HTTP_URI_STATUS_OK, the bound Connect tests, and the output buffers are
// left as the caller filled them.
http_uri_status_t httpSeparateURI(http_uri_coding_t decoding, const char* uri, char* scheme,
                                  int schemelen, char* username, int usernamelen, char* host,
                                  int hostlen, int* port, char* resource, int resourcelen) {
  static auto* const real = Find<decltype(httpSeparateURI)>("httpSeparateURI");
  return real != nullptr ? real(decoding, uri, scheme, schemelen, username, usernamelen, host,
                                hostlen, port, resource, resourcelen)
                         : HTTP_URI_STATUS_BAD_URI;
}

// The library's formatting variant takes a variable argument list, which cannot be passed
// on: the resource is formatted here and handed to the plain variant.
http_uri_status_t httpAssembleURIf(http_uri_coding_t encoding, char* uri, int urilen,
                                   const char* scheme, const char* username, const char* host,
                                   int port, const char* resourcef, ...) {
  static auto* const real = Find<decltype(httpAssembleURI)>("httpAssembleURI");
  // Connect reads the buffer without looking at the status, so the early returns below must leave
  // a terminated string in it.
  if (uri != nullptr && urilen > 0) uri[0] = '\0';
  if (real == nullptr) return HTTP_URI_STATUS_BAD_URI;
  std::array<char, 1024> resource{};
  std::va_list arguments;  // NOLINT(cppcoreguidelines-pro-type-vararg): the library's own form
  va_start(arguments, resourcef);
  const int length = std::vsnprintf(resource.data(), resource.size(), resourcef, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text needs, without its terminator: 1023 characters
  // still fit, 1024 would be cut. A queue name of 127 characters after "/printers/" needs 137.
  if (length < 0 || static_cast<std::size_t>(length) >= resource.size())
    return HTTP_URI_STATUS_OVERFLOW;
  return real(encoding, uri, urilen, scheme, username, host, port, resource.data());
}

ipp_t* ippNewRequest(ipp_op_t op) {
  static auto* const real = Find<decltype(ippNewRequest)>("ippNewRequest");
  return real != nullptr ? real(op) : nullptr;
}

void ippDelete(ipp_t* ipp) {
  static auto* const real = Find<decltype(ippDelete)>("ippDelete");
  if (real != nullptr) real(ipp);
}

ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                              const char* language, const char* value) {
  static auto* const real = Find<decltype(ippAddString)>("ippAddString");
  return real != nullptr ? real(ipp, group, value_tag, name, language, value) : nullptr;
}

ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                               int num_values, const char* language, const char* const* values) {
  static auto* const real = Find<decltype(ippAddStrings)>("ippAddStrings");
  return real != nullptr ? real(ipp, group, value_tag, name, num_values, language, values)
                         : nullptr;
}

ipp_attribute_t* ippAddInteger(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                               int value) {
  static auto* const real = Find<decltype(ippAddInteger)>("ippAddInteger");
  return real != nullptr ? real(ipp, group, value_tag, name, value) : nullptr;
}

ipp_attribute_t* ippAddBoolean(ipp_t* ipp, ipp_tag_t group, const char* name, char value) {
  static auto* const real = Find<decltype(ippAddBoolean)>("ippAddBoolean");
  return real != nullptr ? real(ipp, group, name, value) : nullptr;
}

// Null is also the library's answer for an attribute that is not there, so callers need one test
// for both.
ipp_attribute_t* ippFindAttribute(ipp_t* ipp, const char* name, ipp_tag_t value_tag) {
  static auto* const real = Find<decltype(ippFindAttribute)>("ippFindAttribute");
  return real != nullptr ? real(ipp, name, value_tag) : nullptr;
}

int ippGetBoolean(ipp_attribute_t* attr, int element) {
  static auto* const real = Find<decltype(ippGetBoolean)>("ippGetBoolean");
  return real != nullptr ? real(attr, element) : 0;
}

int ippGetCount(ipp_attribute_t* attr) {
  static auto* const real = Find<decltype(ippGetCount)>("ippGetCount");
  return real != nullptr ? real(attr) : 0;
}

// Zero has a meaning to the callers: no job in job_id_, no document in JobHasNoDocument. They ask
// only after ippFindAttribute has found the attribute.
int ippGetInteger(ipp_attribute_t* attr, int element) {
  static auto* const real = Find<decltype(ippGetInteger)>("ippGetInteger");
  return real != nullptr ? real(attr, element) : 0;
}

// The text belongs to the attribute's message. CheckPrinter copies it into a std::string before
// the response is deleted.
const char* ippGetString(ipp_attribute_t* attr, int element, const char** language) {
  static auto* const real = Find<decltype(ippGetString)>("ippGetString");
  return real != nullptr ? real(attr, element, language) : nullptr;
}

ipp_status_t ippGetStatusCode(ipp_t* ipp) {
  static auto* const real = Find<decltype(ippGetStatusCode)>("ippGetStatusCode");
  return real != nullptr ? real(ipp) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// The library's function frees the request, so callers delete only the response.
ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource) {
  static auto* const real = Find<decltype(cupsDoRequest)>("cupsDoRequest");
  return real != nullptr ? real(http, request, resource) : nullptr;
}

// Unlike cupsDoRequest, this leaves the request to the caller, and StartDocument deletes it. Any
// result but HTTP_STATUS_CONTINUE sends StartDocument to the response for the reason.
http_status_t cupsSendRequest(http_t* http, ipp_t* request, const char* resource, size_t length) {
  static auto* const real = Find<decltype(cupsSendRequest)>("cupsSendRequest");
  return real != nullptr ? real(http, request, resource, length) : HTTP_STATUS_ERROR;
}

ipp_t* cupsGetResponse(http_t* http, const char* resource) {
  static auto* const real = Find<decltype(cupsGetResponse)>("cupsGetResponse");
  return real != nullptr ? real(http, resource) : nullptr;
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
  static auto* const real = Find<decltype(cupsWriteRequestData)>("cupsWriteRequestData");
  return real != nullptr ? real(http, buffer, length) : HTTP_STATUS_ERROR;
}

// After a null, SpoolerDefaultDestination asks cupsLastError whether it was a refusal. The
// fallback there is not one, so the user simply has no default destination.
cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
  static auto* const real = Find<decltype(cupsGetNamedDest)>("cupsGetNamedDest");
  return real != nullptr ? real(http, name, instance) : nullptr;
}

// Frees the names along with the array, so a name must be copied out first, as
// SpoolerDefaultDestination does.
void cupsFreeDests(int num_dests, cups_dest_t* dests) {
  static auto* const real = Find<decltype(cupsFreeDests)>("cupsFreeDests");
  if (real != nullptr) real(num_dests, dests);
}
