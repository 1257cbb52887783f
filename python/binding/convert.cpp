/*
 * Converts Python arguments into the unsigned integers, doubles, bools, strings and byte views of
 * the library's signatures. Each conversion returns false with a Python exception left set. It
 * also supplies the sequence, length and tuple checks that the header's vector and tuple templates
 * run before converting any element, and set_field, which stores one converted value for
 * fixed_dict.
 */
#include "python/binding/convert.hpp"

#include <cstring>

namespace tesvi_python {
namespace {

// True when the attribute of the type is a str equal to one of the texts.
bool type_attr_is(PyObject* obj, const char* attr, std::initializer_list<const char*> texts) {
    // The attribute is read from the type, not the instance, so a value set on the object itself
    // cannot change the answer. A missing attribute or a non-str value has its error cleared and
    // counts as no match.
    Ref value(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), attr));
    if (!value || !PyUnicode_Check(value.get())) {
        PyErr_Clear();
        return false;
    }
    for (const char* t : texts)
        if (PyUnicode_CompareWithASCIIString(value.get(), t) == 0) return true;
    return false;
}

// numpy's boolean scalar, told by its type's name: numpy itself is not needed.
bool is_numpy_bool(PyObject* obj) {
    // Both tests must hold, and either spelling of the type name is accepted.
    return type_attr_is(obj, "__module__", {"numpy"}) &&
           type_attr_is(obj, "__name__", {"bool_", "bool"});
}

}  // namespace

bool from_python(PyObject* obj, uint64_t& out) {
    Ref index(PyNumber_Index(obj));
    if (!index) return false;
    out = PyLong_AsUnsignedLongLong(index.get());
    // UINT64_MAX is a legal result, so only that value with an error set is a failure; a negative
    // int fails here with OverflowError.
    return !(out == static_cast<uint64_t>(-1) && PyErr_Occurred());
}

bool from_python(PyObject* obj, uint32_t& out) {
    Ref index(PyNumber_Index(obj));
    if (!index) return false;
    // Ints above the signed 64-bit range already fail here with OverflowError; 2**32 passes this
    // step as 4294967296 and is refused by the range check below.
    const long long wide = PyLong_AsLongLong(index.get());
    if (wide == -1 && PyErr_Occurred()) return false;
    if (wide < 0 || wide > static_cast<long long>(UINT32_MAX)) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<uint32_t>(wide);
    return true;
}

bool from_python(PyObject* obj, double& out) {
    out = PyFloat_AsDouble(obj);
    // -1.0 is a legal result, so only -1.0 with an error set is a failure.
    return !(out == -1.0 && PyErr_Occurred());
}

bool from_python(PyObject* obj, bool& out) {
    // The singletons are compared by identity, so 1, 0 and other truthy objects are refused rather
    // than coerced.
    if (obj == Py_True || obj == Py_False) {
        out = obj == Py_True;
        return true;
    }
    if (is_numpy_bool(obj)) {
        const int truth = PyObject_IsTrue(obj);
        out = truth == 1;
        // PyObject_IsTrue gives -1 on error, which leaves out false and reports failure.
        return truth >= 0;
    }
    downcast_error(obj, "PyBool");
    return false;
}

bool from_python(PyObject* obj, std::string& out) {
    if (!PyUnicode_Check(obj)) {
        downcast_error(obj, "PyString");
        return false;
    }
    // Encoding makes a bytes copy and fails with UnicodeEncodeError for a str holding lone
    // surrogates.
    Ref utf8(PyUnicode_AsUTF8String(obj));
    if (!utf8) return false;
    char* data;
    Py_ssize_t size;
    if (PyBytes_AsStringAndSize(utf8.get(), &data, &size) < 0) return false;
    out.assign(data, static_cast<size_t>(size));
    return true;
}

bool from_python(PyObject* obj, std::span<const uint8_t>& out) {
    if (!PyBytes_Check(obj)) {
        downcast_error(obj, "PyBytes");
        return false;
    }
    // No copy is made: the span points into the object's own buffer. Embedded zero bytes are kept,
    // because the size comes from PyBytes_Size.
    out = {reinterpret_cast<const uint8_t*>(PyBytes_AsString(obj)),
           static_cast<size_t>(PyBytes_Size(obj))};
    return true;
}

bool sequence_check(PyObject* obj) {
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
        return false;
    }
    if (!PySequence_Check(obj)) {
        downcast_error(obj, "Sequence");
        return false;
    }
    return true;
}

Py_ssize_t length_hint(PyObject* obj) {
    const Py_ssize_t length = PyObject_Size(obj);
    // A negative length with TypeError means the object has no len(). Any other error, such as one
    // raised inside __len__, is passed back as -1.
    if (length >= 0 || !PyErr_ExceptionMatches(PyExc_TypeError)) return length;
    PyErr_Clear();
    return 0;
}

bool tuple_check(PyObject* obj, Py_ssize_t size) {
    if (!PyTuple_Check(obj)) {
        downcast_error(obj, "PyTuple");
        return false;
    }
    const Py_ssize_t got = PyTuple_Size(obj);
    if (got == size) return true;
    // A 2-tuple where 3 items are wanted reads "expected tuple of length 3, but got tuple of
    // length 2".
    PyErr_Format(PyExc_TypeError, "expected tuple of length %zd, but got tuple of length %zd", size,
                 got);
    return false;
}

bool set_field(PyObject* dict, const char* key, Ref value) {
    // A null value means its conversion already failed and set the error. PyDict_SetItemString
    // takes its own reference, and Ref drops this one on return.
    return value && PyDict_SetItemString(dict, key, value.get()) == 0;
}

}  // namespace tesvi_python
