#pragma once
// The error hierarchy of the suite. Each error carries its message text exactly as the user or the
// caller is meant to see it; what() returns it in UTF-8 and message() as a QString.
#include <QString>
#include <stdexcept>

namespace eklo::core {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message);
    const QString &message() const noexcept { return message_; }
    // The kind of error, as the classes are named ("ValueError", "KeyError", ...).
    virtual const char *kind() const noexcept { return "Error"; }

private:
    QString message_;
};

#define EKLO_DECLARE_ERROR(Name, Base)                                                                                 \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char *kind() const noexcept override { return #Name; }                                                   \
    }

EKLO_DECLARE_ERROR(ValueError, Error);
EKLO_DECLARE_ERROR(KeyError, Error);
EKLO_DECLARE_ERROR(TypeError, Error);
EKLO_DECLARE_ERROR(IndexError, Error);
EKLO_DECLARE_ERROR(RuntimeError, Error);
EKLO_DECLARE_ERROR(NotImplementedError, RuntimeError);
EKLO_DECLARE_ERROR(OSError, Error);
EKLO_DECLARE_ERROR(FileNotFoundError, OSError);
EKLO_DECLARE_ERROR(FileExistsError, OSError);
EKLO_DECLARE_ERROR(PermissionError, OSError);
EKLO_DECLARE_ERROR(ConnectionError, OSError);
EKLO_DECLARE_ERROR(TimeoutError, OSError);
EKLO_DECLARE_ERROR(DatabaseError, Error);
EKLO_DECLARE_ERROR(IntegrityError, DatabaseError);
EKLO_DECLARE_ERROR(OperationalError, DatabaseError);
EKLO_DECLARE_ERROR(CancelledError, Error);

} // namespace eklo::core
