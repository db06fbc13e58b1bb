/*
 * Marks declarations as exported, keeping them visible outside their shared library.
 */
#pragma once
#define COMSVC_API __attribute__((visibility("default")))
