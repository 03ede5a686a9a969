// The whole public API of the framework.
#pragma once

#include <loom/app.hpp>
#include <loom/config.hpp>
#include <loom/error.hpp>
#include <loom/invoke.hpp>
#include <loom/task.hpp>
#include <loom/window.hpp>
