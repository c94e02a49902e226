#pragma once
// A shared library the program can live without, opened at run time.
//
// The web engine and the media framework are not among the libraries every
// GTK 3 desktop has, so the executable does not name them: where one is
// missing the program still starts and says what is missing. Each such library
// gets one table of the functions the program calls, filled once from here; a
// missing library or a missing function leaves the table unusable and one
// message saying which.

#include <dlfcn.h>

#include <string>

namespace qvz::gtk {

class RuntimeLibrary {
public:
    // The library is kept for the program's life (never closed: its code may
    // still run in callbacks).
    explicit RuntimeLibrary(const char* soname)
        : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
        if (const char* reason = m_handle ? nullptr : dlerror())
            m_error = reason;
    }
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    bool loaded() const { return m_handle && m_missing.empty(); }
    // Why the library cannot be used: the loader's text, or the functions it lacks.
    std::string error() const
    {
        if (!m_handle)
            return m_error;
        return m_missing.empty() ? std::string() : "missing functions:" + m_missing;
    }

    // Looks one function up into a table slot; a missing one is remembered.
    template<typename Function>
    void lookUp(Function*& slot, const char* name)
    {
        slot = nullptr;
        if (!m_handle)
            return;
        slot = reinterpret_cast<Function*>(dlsym(m_handle, name));
        if (!slot)
            m_missing += std::string(" ") + name;
    }

    // Looks up a function that older versions of the library lack: null
    // where missing, and the library stays usable.
    template<typename Function>
    void lookUpOptional(Function*& slot, const char* name)
    {
        slot = m_handle ? reinterpret_cast<Function*>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_missing;
};

}
