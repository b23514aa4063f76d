#pragma once

namespace qv::shell {

// What a list asks of its form, and how the form ended.
enum class Request : int { None = 0, Insert = 1, Change = 2, Delete = 3, Select = 4 };
enum class Response : int { None = 0, Completed = 1, Cancelled = 2 };

} // namespace qv::shell
