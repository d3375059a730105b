#pragma once

#include <QString>

// Settings of the program that locate the backend and the web front end. The
// defaults are compiled in from CMake cache variables (config/app_config.h) and
// point at loopback, where the local backend stand-in listens. At start-up the
// environment variables LUMORA_BACKEND_URL and LUMORA_BACKEND_ANON_KEY, when
// set, replace the first two, so a built program reaches another server; the
// program reads no command line. Tests replace the values through setCurrent()
// and put the defaults back with reset().
//
// The anonymous key is a secret: it goes into request headers and nowhere
// else, and is never written to the log.
struct BackendConfig {
    QString baseUrl; // no trailing slash, e.g. "http://127.0.0.1:54321"
    QString anonKey;
    // Web front end; by default the backend's own address, where it serves the resolver
    // pages (and follows LUMORA_BACKEND_URL there).
    QString webHost;
    int syncPort = 0; // default port of the template-sync host

    // The compiled-in values.
    static BackendConfig defaults();
    // The values in force (the defaults until setCurrent is called).
    static const BackendConfig& current();
    // Replaces the values in force; trailing slashes of the URLs are dropped.
    static void setCurrent(const BackendConfig& config);
    // Restores the compiled-in values.
    static void reset();
    // Takes LUMORA_BACKEND_URL and LUMORA_BACKEND_ANON_KEY from the environment
    // where set and not empty (called once at start-up).
    static void applyEnvironment();

    // baseUrl + "/functions/v1/" + name
    QString functionUrl(const QString& name) const;
    // baseUrl + "/rest/v1/" + pathAndQuery
    QString restUrl(const QString& pathAndQuery) const;
};
