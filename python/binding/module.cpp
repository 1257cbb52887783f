#include "python/binding/module.hpp"

#include <cstdio>

#include "python/binding/ref.hpp"

namespace tesvi_python {
namespace {

// The module's __all__, made an empty list when the module has none yet.
Ref all_list(PyObject* module) {
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (all || !PyErr_ExceptionMatches(PyExc_AttributeError)) return all;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (all && PyObject_SetAttrString(module, "__all__", all.get()) < 0) return Ref();
    return all;
}

// Stable-ABI values from 3.12 on, which the 3.9 headers do not name:
// Py_mod_multiple_interpreters and Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED.
constexpr int MULTIPLE_INTERPRETERS_SLOT = 3;
void* const NOT_SUPPORTED = nullptr;
constexpr int FIRST_WITH_THE_SLOT = 0x030C0000;

// A definition that declares no sub-interpreter support: making a module of
// it runs the interpreter's own check for single-phase modules, and nothing
// else (no create or exec slot, no state).
PyModuleDef_Slot probe_slots[] = {{MULTIPLE_INTERPRETERS_SLOT, NOT_SUPPORTED}, {0, nullptr}};
PyModuleDef probe = {
    PyModuleDef_HEAD_INIT, "", nullptr, 0, nullptr, probe_slots, nullptr, nullptr, nullptr,
};

// The running interpreter's release as sys.hexversion gives it, to the minor number.
int running_version() {
    int major = 0, minor = 0;
    std::sscanf(Py_GetVersion(), "%d.%d", &major, &minor);
    return major << 24 | minor << 16;
}

int add_named(PyObject* module, PyObject* name, PyObject* value) {
    Ref all = all_list(module);
    if (!all) return -1;
    if (!PyList_Check(all.get())) {
        PyErr_SetString(PyExc_TypeError, "`__all__` must be a list");
        return -1;
    }
    if (PyList_Append(all.get(), name) < 0) return -1;
    return PyObject_SetAttr(module, name, value);
}

}  // namespace

int add(PyObject* module, const char* name, PyObject* value) {
    Ref key(PyUnicode_FromString(name));
    if (!key) return -1;
    return add_named(module, key.get(), value);
}

int add_function(PyObject* module, PyMethodDef* def) {
    Ref module_name(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    Ref function(PyCMethod_New(def, module, module_name.get(), nullptr));
    if (!function) return -1;
    return add(module, def->ml_name, function.get());
}

int add_functions(PyObject* module, std::span<PyMethodDef> defs) {
    for (PyMethodDef& def : defs)
        if (add_function(module, &def) < 0) return -1;
    return 0;
}

int add_submodule(PyObject* parent, PyObject* child) {
    Ref name(PyModule_GetNameObject(child));
    if (!name) return -1;
    return add_named(parent, name.get(), child);
}

int check_single_phase_allowed(const char* name) {
    if (running_version() < FIRST_WITH_THE_SLOT) return 0;
    // The check reads only the name attribute of the ModuleSpec it is given.
    Ref spec(PyModule_New(name));
    if (!spec || PyModule_AddStringConstant(spec.get(), "name", name) < 0) return -1;
    return Ref(PyModule_FromDefAndSpec2(&probe, spec.get(), PYTHON_ABI_VERSION)) ? 0 : -1;
}

}  // namespace tesvi_python
