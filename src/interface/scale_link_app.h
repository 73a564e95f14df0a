// SPDX-License-Identifier: MIT
// The application object: the command engine with one method per exported
// operation. The exported functions drive one (theApp); each handle of the
// context API is another, with settings of its own.
#pragma once

#include <cstdint>

#include "interface/scale_comm.h"
#include "records/label_file.h"

class CScaleLinkApp : public CScaleComm {
public:
    // Runs with params instead of the shared record (which must outlive it)
    // and makes the event that ends its gateway waits.
    explicit CScaleLinkApp(LinkParams& params);
    ~CScaleLinkApp() override;

    // Record transfers: file, letter, record length and layout per operation.
    int32_t Transfer(int32_t file, int32_t letter, int32_t recLen, int layout, int32_t mode,
                     int32_t scale, int32_t first, int32_t last, char* buffer, int32_t extra = 0);

    int32_t plr(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                int32_t selector);
    int32_t ivar(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer);
    int32_t lotr(int32_t mode, int32_t scale, int32_t first, char* buffer);
    int32_t bob(int32_t letter, int32_t mode, int32_t scale, int32_t first, int32_t last,
                char* buffer, int32_t type);
    int32_t cfg(int32_t mode, int32_t scale, int32_t type, char* buffer);
    int32_t cfgmr(int32_t mode, int32_t scale, int32_t type, char* buffer);
    int32_t cfgmw(int32_t mode, int32_t scale, int32_t type, char* buffer);
    int32_t eprom(int32_t letter, char* buffer);
    int32_t bloq(int32_t mode, int32_t scale);
    int32_t clrgt(int32_t mode, int32_t scale, int32_t value);
    int32_t pass(int32_t mode, int32_t scale, char* buffer);
    int32_t label_er(int32_t mode, int32_t scale, int32_t label);

    // Records cleared or deleted from built-in text lines.
    int32_t clrvnx(int32_t mode, int32_t scale);
    int32_t clrmerm(int32_t mode, int32_t scale, int32_t flag);
    int32_t clrcmd(int32_t mode, int32_t scale, int32_t flag);
    int32_t delplu(int32_t mode, int32_t scale, int32_t first, int32_t last, int32_t selector);

    // Pictures and labels between the scale and files.
    int32_t logor(int32_t mode, int32_t scale, const char* path);
    int32_t formr(int32_t mode, int32_t scale, const char* path);
    int32_t logow(int32_t mode, int32_t scale, const char* path);
    int32_t formw(int32_t mode, int32_t scale, const char* path);
    int32_t labelr(int32_t mode, int32_t scale, int32_t label, const char* path);
    int32_t labelw(int32_t mode, int32_t scale, int32_t label, const char* path);

    // The same between the scale and the caller's memory; the file
    // operations above go through these. A picture read fills image with
    // the bitmap file the read operation writes, kBitmapHeaderBytes +
    // kPictureRowBytes * rows bytes, whose content is undefined on failure; a
    // picture write takes rows already parsed, as ParsePictureBitmap gives
    // them. function is the operation's name in the trace. A label read gives
    // the label's bytes and length; a label write takes bytes that
    // ParseLabelBytes accepted, and refuses a length outside 29 to 1024 with
    // the parser's codes.
    int32_t ReadPictureImage(int32_t file, int rows, int32_t mode, int32_t scale, uint8_t* image,
                             const char* function);
    int32_t WritePictureRows(int32_t file, int rows, int32_t mode, int32_t scale, const uint8_t* pixels,
                             const char* function);
    int32_t ReadLabelBytes(int32_t mode, int32_t scale, int32_t label, uint8_t out[kMaxLabelBytes], int* length);
    int32_t WriteLabelBytes(int32_t mode, int32_t scale, int32_t label, const uint8_t* bytes, int length);

    // The line survey, through cfg in mode 'T' (and the box's line control
    // for a gateway device).
    int32_t ltest(char* buffer);
    int32_t analin(char* sEntries, char* scaleKinds, char* scaleInfo);

    // Settings and links.
    int32_t iniport(int32_t port);
    int32_t openport(int32_t port, int32_t baud, int32_t parity, int32_t dataBits,
                     int32_t stopBits, int32_t option, int32_t deviceType);
    int32_t closeport();
    int32_t opensocket(const char* address, int32_t localPort, int32_t remotePort);
    int32_t closesockets();
    int32_t settimeouts(int32_t timeout, int32_t retries, int32_t numM);
    int32_t setparams(const int32_t* values);

    // Operations this build does not carry yet answer as a command would with
    // no link, and with VANDDLL_E_NOT_BUILT otherwise.
    int32_t NotBuilt(const char* operation);
    int32_t ifack();

private:
    int32_t RefusedLabel(const char* function, int32_t label);
    int32_t ClearList(int32_t file, int32_t mode, int32_t scale, int32_t flag, const char* function);
    int32_t ReadPicture(int32_t file, int rows, int32_t mode, int32_t scale, const char* path,
                        const char* function);
    int32_t WritePicture(int32_t file, int rows, int32_t mode, int32_t scale, const char* path,
                         const char* function);

    uint8_t labelEraseRecord_[32] = {};
    LinkParams* params_ = nullptr;
};

// The default handle's application object (interface/link_handle.h).
CScaleLinkApp& theApp();
