# Warnings are errors on every target. Applied per target (textstash_warnings), so that the
# third-party sources built here (GoogleTest) keep their own settings.
add_library(textstash_warnings INTERFACE)
target_compile_options(textstash_warnings INTERFACE -Wall -Wextra -Werror -Wpedantic)
