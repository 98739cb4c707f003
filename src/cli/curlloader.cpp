// libcurl (and libssl) for the command line, loaded on first use. Most commands never touch a server, and
// linking libcurl would map it and its two dozen libraries (TLS, SSH, Kerberos, LDAP, IDN) into
// every run. These definitions stand in for the libcurl functions the upload code calls and
// forward to the real library, opened with dlopen the first time one of them is called.
// The type-checking macros would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdlib>

#include <dlfcn.h>
#include <mutex>
#include <openssl/ssl.h>

namespace {

struct CurlFunctions {
    CURLcode (*globalInit)(long) = nullptr;
    CURL *(*easyInit)() = nullptr;
    void (*easyCleanup)(CURL *) = nullptr;
    void (*easyReset)(CURL *) = nullptr;
    CURLcode (*easyPerform)(CURL *) = nullptr;
    CURLcode (*easySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    const char *(*easyStrerror)(CURLcode) = nullptr;
    curl_slist *(*slistAppend)(curl_slist *, const char *) = nullptr;
    void (*slistFreeAll)(curl_slist *) = nullptr;
    bool ok = false;
};

template <typename F> void resolve(void *lib, const char *name, F &target) {
    target = reinterpret_cast<F>(dlsym(lib, name));
}

const CurlFunctions &curl() {
    static CurlFunctions f;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept open for the life of the process, as a linked library would be.
        void *lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        resolve(lib, "curl_global_init", f.globalInit);
        resolve(lib, "curl_easy_init", f.easyInit);
        resolve(lib, "curl_easy_cleanup", f.easyCleanup);
        resolve(lib, "curl_easy_reset", f.easyReset);
        resolve(lib, "curl_easy_perform", f.easyPerform);
        resolve(lib, "curl_easy_setopt", f.easySetopt);
        resolve(lib, "curl_easy_getinfo", f.easyGetinfo);
        resolve(lib, "curl_easy_strerror", f.easyStrerror);
        resolve(lib, "curl_slist_append", f.slistAppend);
        resolve(lib, "curl_slist_free_all", f.slistFreeAll);
        f.ok = f.globalInit && f.easyInit && f.easyCleanup && f.easyReset && f.easyPerform && f.easySetopt &&
               f.easyGetinfo && f.easyStrerror && f.slistAppend && f.slistFreeAll;
    });
    return f;
}

} // namespace

// Without the library every handle fails to start, which the upload code reports as such.
extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().ok ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init() {
    return curl().ok ? curl().easyInit() : nullptr;
}

// The calls below are only made on a handle from curl_easy_init, so the library is there.

void curl_easy_cleanup(CURL *handle) {
    curl().easyCleanup(handle);
}

void curl_easy_reset(CURL *handle) {
    curl().easyReset(handle);
}

CURLcode curl_easy_perform(CURL *handle) {
    return curl().easyPerform(handle);
}

// The variadic argument's type follows from the option's number range, as curl.h defines it.
CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = curl().easySetopt(handle, option, va_arg(args, void *)); // data and function pointers
    else if (option < CURLOPTTYPE_BLOB)
        result = curl().easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        result = curl().easySetopt(handle, option, va_arg(args, void *));
    va_end(args);
    return result;
}

// Every information item is returned through a pointer.
CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void *out = va_arg(args, void *);
    va_end(args);
    return curl().easyGetinfo(handle, info, out);
}

const char *curl_easy_strerror(CURLcode code) {
    return curl().ok ? curl().easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist *curl_slist_append(curl_slist *list, const char *text) {
    return curl().ok ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list) {
    if (curl().ok)
        curl().slistFreeAll(list);
}

// The FTPS certificate check is set on libcurl's TLS context, so libssl is loaded by then.
void SSL_CTX_set_cert_verify_callback(SSL_CTX *ctx, int (*callback)(X509_STORE_CTX *, void *), void *arg) {
    using Function = void (*)(SSL_CTX *, int (*)(X509_STORE_CTX *, void *), void *);
    static const Function function = [] {
        void *lib = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<Function>(dlsym(lib, "SSL_CTX_set_cert_verify_callback")) : nullptr;
    }();
    // A connection without our certificate check must never go on.
    if (!function)
        std::abort();
    function(ctx, callback, arg);
}

} // extern "C"
