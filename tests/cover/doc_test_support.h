/*
 * Lets a document run without windows: its hooks take their answers from values a test sets
 * beforehand, and count or collect what the document asked and reported. A test sets the answers,
 * builds the document from Hooks() and reads the counters afterwards. The hooks hold a pointer to
 * the recorder, so it must not move or die before the document. The byte helpers let tests compare
 * whole covers in memory or on disc.
 */
#pragma once
// A cover document wired to recording hooks, and file helpers, for the
// document tests.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cover/plakora_doc.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "cover_bytes.h"
#include "framework/archive.h"

struct DocRecorder {
    std::vector<std::string> errors;
    int updates = 0;
    CNewCoverChoice choice;
    bool titleDialogOk = false;
    std::optional<std::string> templateName;
    std::optional<std::string> savePath;
    int newCoverShown = 0;
    int savePathAsked = 0;

    CPlakoraDocHooks Hooks()
    {
        CPlakoraDocHooks hooks;
        hooks.newCover = [this](CPlakoraDoc&) { ++newCoverShown; return choice; };
        // The title dialog stores a new title and an emptied artist.
        hooks.editTitleInfo = [this](CPlakoraDoc& doc) {
            // The change is made before the answer is given, so with titleDialogOk left false the
            // document is already altered when the hook reports a cancel.
            doc.ApplyTitleInfo("Edited", "", {});
            return titleDialogOk;
        };
        hooks.saveTemplateName = [this](CPlakoraDoc&) { return templateName; };
        hooks.askSavePath = [this](CPlakoraDoc&) { ++savePathAsked; return savePath; };
        hooks.updateAllViews = [this](int) { ++updates; };
        hooks.reportError = [this](const std::string& message) { errors.push_back(message); };
        return hooks;
    }
};

inline Bytes SaveToBytes(CPlakoraDoc& doc)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    return file.Data();
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
