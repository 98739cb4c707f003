// apr-util for the command line, loaded on first use: only verify and sync check hashes with it,
// and linking it would map apr, apr-util and their libraries into every run. These definitions
// stand in for the two functions the hash check calls and forward to the real ones.
#include <apr_general.h>
#include <apr_md5.h>

#include <dlfcn.h>
#include <mutex>

namespace {

struct AprFunctions {
    apr_status_t (*initialize)() = nullptr;
    apr_status_t (*passwordValidate)(const char *, const char *) = nullptr;
    bool ok = false;
};

const AprFunctions &apr() {
    static AprFunctions f;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept open for the life of the process; apr-util brings apr itself along.
        void *lib = dlopen("libaprutil-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        f.initialize = reinterpret_cast<decltype(f.initialize)>(dlsym(lib, "apr_initialize"));
        f.passwordValidate = reinterpret_cast<decltype(f.passwordValidate)>(dlsym(lib, "apr_password_validate"));
        f.ok = f.initialize && f.passwordValidate;
    });
    return f;
}

} // namespace

extern "C" {

apr_status_t apr_initialize() {
    return apr().ok ? apr().initialize() : APR_ENOTIMPL;
}

// Without the library no hash can be checked: neither a match nor a mismatch is claimed.
apr_status_t apr_password_validate(const char *passwd, const char *hash) {
    return apr().ok ? apr().passwordValidate(passwd, hash) : APR_ENOTIMPL;
}

} // extern "C"
