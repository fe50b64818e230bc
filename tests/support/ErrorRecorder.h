// SPDX-License-Identifier: MIT
#pragma once

#include "forms/dialogs/ErrorBox.h"
#include "forms/kernel/Exceptions.h"
#include "forms/application/TApplication.h"

#include <QString>
#include <QStringList>

// Takes the place of the error box while it exists and keeps the messages of
// the errors that reach it.
class ErrorRecorder {
public:
    ErrorRecorder() {
        forms::SetExceptionHandler([this](std::exception_ptr error) {
            if (!forms::IsSilent(error)) messages.push_back(forms::MessageOf(error));
        });
    }
    ~ErrorRecorder() {
        forms::SetExceptionHandler([](std::exception_ptr error) { forms::Application->ShowException(error); });
    }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    QStringList messages;
};
