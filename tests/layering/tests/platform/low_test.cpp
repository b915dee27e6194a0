#include "trace/Trace.h"
