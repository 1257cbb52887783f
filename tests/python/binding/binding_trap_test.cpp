// The boundary between C++ and the interpreter: a C++ exception escaping an
// entry point becomes PanicException, a call stopped by a signal raises what
// the signal's handler raised, the borrows taken by the call are released,
// and the interpreter keeps running. Also the docstrings that signatures render.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/expected.hpp"
#include "common/internal_fault.hpp"
#include "common/interrupt.hpp"
#include "python/binding/class.hpp"
#include "python/binding/docstring.hpp"
#include "python/binding/error.hpp"
#include "python/binding/ref.hpp"

namespace {

using tesvi_python::Ref;

// A global environment starts the interpreter before the first test and finalizes it after the
// last, so every test shares one interpreter.
class Interpreter : public ::testing::Environment {
  public:
    void SetUp() override { Py_Initialize(); }
    void TearDown() override { Py_FinalizeEx(); }
};

// The returned pointer is kept only so that registration happens during static initialisation.
const auto* interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

struct Raised {
    std::string type_name;
    std::string text;
    // True for classes derived from BaseException but not from Exception, which an ordinary except
    // Exception does not catch.
    bool base_exception_only;
};

// Takes the pending exception apart; the error indicator is clear afterwards.
Raised take_error() {
    PyObject *type, *value, *traceback;
    // PyErr_Fetch moves the pending exception out and clears the indicator; normalizing turns
    // value into an instance of type, so str() gives its message.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref t(type), v(value), tb(traceback);
    Ref name(PyObject_GetAttrString(type, "__name__"));
    Ref text(PyObject_Str(value));
    Ref name_utf8(PyUnicode_AsUTF8String(name.get())),
        text_utf8(PyUnicode_AsUTF8String(text.get()));
    // PyObject_IsSubclass returns -1 on error, and comparing with 1 and 0 makes an error count as
    // false.
    const bool base_only = PyObject_IsSubclass(type, PyExc_BaseException) == 1 &&
                           PyObject_IsSubclass(type, PyExc_Exception) == 0;
    // The char data is copied into std::string before the local bytes objects go out of scope.
    return {PyBytes_AsString(name_utf8.get()), PyBytes_AsString(text_utf8.get()), base_only};
}

struct Case {
    const char* label;
    void (*thrower)();
    const char* text;
};

// Each case pairs a throw with the text PanicException must carry: an InternalFault or standard
// exception keeps its message, while an empty message or a thrown non-exception gets the fixed
// fallback.
const Case cases[] = {
    {"internal fault", [] { throw tesvi::InternalFault("from_entropy failed: x"); },
     "from_entropy failed: x"},
    {"standard exception", [] { throw std::length_error("vector too long"); }, "vector too long"},
    {"fault without text", [] { throw tesvi::InternalFault(""); },
     "internal fault without a message"},
    {"not an exception class", [] { throw 42; }, "internal fault without a message"},
    {"value of a failed result",
     [] {
         // Reading value() of a failed Expected, or error() of a successful one, throws inside the
         // trap and produces the text shown.
         const tesvi::Expected<int, std::string> failed = tesvi::unexpected(std::string("no"));
         static_cast<void>(failed.value());
     },
     "internal error: read the missing side of a result"},
    {"error of a successful result",
     [] {
         const tesvi::Expected<void, std::string> done;
         static_cast<void>(done.error());
     },
     "internal error: read the missing side of a result"},
};

TEST(Trap, EscapingExceptionsBecomePanicException) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PyObject* result = tesvi_python::trap<PyObject*>([&]() -> PyObject* {
            c.thrower();
            // Never reached, because every case's thrower throws.
            return Py_None;
        });
        // On an escaping exception, trap returns nullptr and leaves a Python exception set.
        EXPECT_EQ(result, nullptr);
        ASSERT_TRUE(PyErr_Occurred());
        const Raised raised = take_error();
        EXPECT_EQ(raised.type_name, "PanicException");
        EXPECT_EQ(raised.text, c.text);
        EXPECT_TRUE(raised.base_exception_only);
    }
    // The interpreter is still usable.
    EXPECT_FALSE(PyErr_Occurred());
    Ref math(PyImport_ImportModule("math"));
    Ref root(PyObject_CallMethod(math.get(), "sqrt", "d", 4.0));
    ASSERT_TRUE(root);
    EXPECT_EQ(PyFloat_AsDouble(root.get()), 2.0);
}

TEST(Trap, BorrowsAreReleasedOnTheFaultPath) {
    // The Instance lives on the stack; only its borrow counter is read, which is -1 while an
    // exclusive borrow is held and counts shared borrows otherwise.
    tesvi_python::Instance<int> cell{};
    auto* obj = reinterpret_cast<PyObject*>(&cell);
    const Py_ssize_t length = tesvi_python::trap<Py_ssize_t>([&]() -> Py_ssize_t {
        tesvi_python::Exclusive<int> borrow;
        EXPECT_TRUE(borrow.acquire(obj));
        EXPECT_EQ(cell.borrow, -1);
        throw tesvi::InternalFault("broken invariant");
    });
    // For an integer result type the failure value is -1.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(take_error().type_name, "PanicException");
    // The borrow guard was destroyed while the exception unwound out of the callable, which set
    // the counter back to 0.
    EXPECT_EQ(cell.borrow, 0);

    tesvi_python::trap<PyObject*>([&]() -> PyObject* {
        tesvi_python::Shared<int> a, b;
        EXPECT_TRUE(a.acquire(obj) && b.acquire(obj));
        EXPECT_EQ(cell.borrow, 2);
        throw std::runtime_error("second");
    });
    // The error is taken to clear the indicator before the next check.
    take_error();
    EXPECT_EQ(cell.borrow, 0);
}

TEST(Trap, FailureWithoutAnExceptionIsSystemError) {
    // A null return with no exception set becomes SystemError carrying the interpreter's own
    // message.
    PyObject* result = tesvi_python::trap<PyObject*>([]() -> PyObject* { return nullptr; });
    EXPECT_EQ(result, nullptr);
    const Raised raised = take_error();
    EXPECT_EQ(raised.type_name, "SystemError");
    EXPECT_EQ(raised.text, "attempted to fetch exception but none was set");
}

// A stopped call is not a fault: the exception the handler set is what Python
// sees, and KeyboardInterrupt when the host set none.
TEST(Trap, InterruptedCallRaisesTheHandlersException) {
    const struct {
        PyObject* pending;
        const char* type_name;
    } cases[] = {{PyExc_KeyboardInterrupt, "KeyboardInterrupt"},
                 {PyExc_ValueError, "ValueError"},
                 {nullptr, "KeyboardInterrupt"}};
    for (const auto& c : cases) {
        tesvi_python::Instance<int> cell{};
        PyObject* obj = reinterpret_cast<PyObject*>(&cell);
        // Interrupted does not become PanicException: any exception already pending passes through
        // unchanged, and with none pending trap sets KeyboardInterrupt.
        PyObject* result = tesvi_python::trap<PyObject*>([&]() -> PyObject* {
            tesvi_python::Exclusive<int> borrow;
            EXPECT_TRUE(borrow.acquire(obj));
            if (c.pending) PyErr_SetNone(c.pending);
            throw tesvi::interrupt::Interrupted{};
        });
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(cell.borrow, 0);
        const Raised raised = take_error();
        EXPECT_EQ(raised.type_name, c.type_name);
    }
}

using tesvi_python::defaulted;
using tesvi_python::Form;
using tesvi_python::Param;
using tesvi_python::required;
using tesvi_python::Signature;

// The fallbacks cover a positive int, a negative int, none (rendered as None) and both booleans;
// booleans are stored as integer fallbacks.
constexpr Param kMixed[] = {required("a"),  defaulted("b", 3),    defaulted("c", -42),
                            defaulted("d"), defaulted("e", true), defaulted("f", false)};
constexpr Signature kMethod{"Thing", "go", kMixed, "Do it."};
constexpr Signature kBare{"Thing", "__new__", "A thing."};
// A null class name gives the function form; with no doc text, the docstring ends after the blank
// line.
constexpr Signature kFunction{nullptr, "run", kMixed};

// The expected text is name and parameters, a "--" line, a blank line, then the doc; the method
// form adds $self, and the class form uses the class name without $self.
TEST(Docstring, RendersTheSignatureOnce) {
    const struct {
        const char* got;
        const char* want;
    } cases[] = {
        {tesvi_python::docstring<kMethod, Form::Method>(),
         "go($self, a, b=3, c=-42, d=None, e=True, f=False)\n--\n\nDo it."},
        {tesvi_python::docstring<kBare, Form::Method>(), "__new__($self)\n--\n\nA thing."},
        {tesvi_python::docstring<kBare, Form::Class>(), "Thing()\n--\n\nA thing."},
        {tesvi_python::docstring<kFunction, Form::Function>(),
         "run(a, b=3, c=-42, d=None, e=True, f=False)\n--\n\n"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
    // Checked at compile time: e's true is stored as 1, c keeps -42 and d has no fallback.
    static_assert(kMixed[4].fallback == 1 && kMixed[2].fallback == -42 && !kMixed[3].fallback);
}

}  // namespace
