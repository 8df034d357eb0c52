#pragma once

// libjpeg reports errors through a callback that must not return: it jumps back to
// the setjmp of the encoder or decoder, which turns the message into an Error.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace compactra::image {

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    // Installs the handlers; warnings about damaged data stay quiet, since libjpeg
    // fills in what is missing.
    jpeg_error_mgr* install()
    {
        jpeg_std_error(&base);
        base.error_exit = [](j_common_ptr info) {
            auto* errors = reinterpret_cast<JpegErrors*>(info->err);
            (*info->err->format_message)(info, errors->message);
            std::longjmp(errors->jump, 1);
        };
        base.emit_message = [](j_common_ptr, int) {};
        return &base;
    }
};

} // namespace compactra::image
