// The table of each kind's steps, and the one in use, chosen on first use so that starting a
// program costs nothing.
#include "steps.h"

#include <cstdlib>
#include <string_view>

namespace {

#if !VARNEL_VECTOR_LOOPS
bool Never() {
    return false;
}
#endif

constexpr VectorSteps Kinds[] = {
    // No vector step at all: the plain loops do everything.
    {Loops::Plain, "plain", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
#if VARNEL_VECTOR_LOOPS
    // No decoding or encoding steps of its own: the plain ones.
    {Loops::Avx2, "avx2", HaveAvx2Loops, CatToFxiAvx2, FxiToCatAvx2, CheckUtf8Avx2, nullptr,
     nullptr, nullptr, nullptr},
    // No check of its own: AVX2's, which reads the text as fast as memory gives it.
    {Loops::Avx512Vbmi, "avx512vbmi", HaveAvx512VbmiLoops, CatToFxiAvx512Vbmi, FxiToCatAvx512Vbmi,
     CheckUtf8Avx2, DecodeUtf8Avx512, DecodeUtf16Avx512, EncodeUtf8Avx512, EncodeUtf16Avx512},
#else
    {Loops::Avx2, "avx2", Never, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {Loops::Avx512Vbmi, "avx512vbmi", Never, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
#endif
};

Loops Fastest() {
    for (const Loops loops : AllLoops) {
        if (CanRun(loops)) {
            return loops;
        }
    }
    return Loops::Plain;
}

Loops Chosen() {
    if (const char* named = std::getenv("VARNEL_LOOPS")) {
        for (const VectorSteps& kind : Kinds) {
            if (std::string_view(named) == kind.name && CanRun(kind.kind)) {
                return kind.kind;
            }
        }
    }
    return Fastest();
}

const VectorSteps*& Active() {
    static const VectorSteps* active = &StepsOf(Chosen());
    return active;
}

} // namespace

const VectorSteps& Steps() {
    return *Active();
}

const VectorSteps& StepsOf(Loops loops) {
    return Kinds[static_cast<int>(loops)];
}

const char* NameOf(Loops loops) {
    return StepsOf(loops).name;
}

bool CanRun(Loops loops) {
    const VectorSteps& kind = StepsOf(loops);
    return kind.canRun == nullptr || kind.canRun();
}

bool UseLoops(Loops loops) {
    if (!CanRun(loops)) {
        return false;
    }
    Active() = &StepsOf(loops);
    return true;
}

void UseFastestLoops() {
    Active() = &StepsOf(Fastest());
}
