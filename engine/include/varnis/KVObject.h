#pragma once

class KVArchive;

// Root of the engine's data, volume and boundary classes. Objects handed
// across the library boundary are freed through Release, never through delete
// on the caller's side.
class KVObject {
public:
    virtual void Release();
    virtual void Serialize(KVArchive& archive);
    virtual ~KVObject();
};
