#pragma once
// The public boundary of the control: no exception leaves a public member. A member whose
// errors "pass to the caller" runs its body through AtBoundary: an error escaping the body
// becomes the control's LastError (and its ErrorPassed signal) and the member returns the
// fallback value.

#include "core/ControlParts.h"

#include <exception>
#include <utility>

namespace tamsel {

template <class Body>
auto AtBoundary(ControlParts& parts, Body&& body, decltype(body()) fallback = {}) -> decltype(body())
{
    parts.lastError.clear();
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        parts.PassToCaller(QString::fromStdString(error.what()));
    } catch (...) {
        parts.PassToCaller(QStringLiteral("An unknown error stopped the operation."));
    }
    return fallback;
}

template <class Body>
void AtBoundaryVoid(ControlParts& parts, Body&& body)
{
    parts.lastError.clear();
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        parts.PassToCaller(QString::fromStdString(error.what()));
    } catch (...) {
        parts.PassToCaller(QStringLiteral("An unknown error stopped the operation."));
    }
}

} // namespace tamsel
