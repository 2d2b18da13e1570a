/*
 * Constant tables of string literals, which live as long as the library, so lookups can hand out
 * their pointers without copying. The array sizes are repeated in the header's declarations and
 * must change together with the rows.
 */
#include "kalvor/models/ModelTables.h"

namespace kalvor {

// An id also answers for its ":latest" form, but not for other tags: "gemma" has no row here, so
// it gets the generated name "Gemma" unless an earlier entry named it.
const TKnownModel KnownModels[31] = {
    {u"deepseek-v2", u"DeepSeek v2 8.9Gb"},
    {u"deepseek-llm", u"DeepSeek LLM 4Gb"},
    {u"deepseek-llm:67b", u"DeepSeek LLM 38Gb"},
    {u"deepseek-coder-v2", u"DeepSeek Coder v2 8.9Gb"},
    {u"deepseek-coder-v2:236b", u"DeepSeek Coder v2 133Gb"},
    {u"deepseek-r1:70b", u"DeepSeek R1 43Gb"},
    {u"deepseek-r1:32b", u"DeepSeek R1 20Gb"},
    {u"deepseek-r1:14b", u"DeepSeek R1 9Gb"},
    {u"deepseek-r1:8b", u"DeepSeek R1 4.9Gb"},
    {u"deepseek-r1:1.5b", u"DeepSeek R1 1.1Gb"},
    {u"llama3.2", u"Llama 3.2"},
    {u"llama3.2-vision", u"Llama 3.2 Vision"},
    {u"llama3.1", u"Llama 3.1"},
    {u"llama3", u"Llama 3"},
    {u"llama3:70b", u"Llama3 70b"},
    {u"llava-llama3", u"LLaVA Llama 3 Instruct"},
    {u"llama2", u"Llama 2"},
    {u"llama2-uncensored", u"Llama 2 Uncensored"},
    {u"codellama", u"Code Llama"},
    {u"llava", u"LLaVA"},
    {u"llava-phi3", u"LLaVA Phi 3 Mini"},
    {u"bakllava", u"BakLLaVA"},
    {u"phi3", u"Phi-3"},
    {u"mistral", u"Mistral"},
    {u"neural-chat", u"Neural Chat"},
    {u"starling-lm", u"Starling"},
    {u"qwen2.5-coder", u"Qwen2.5-Coder"},
    {u"gemma:2b", u"Gemma 2b"},
    {u"gemma:7b", u"Gemma 7b"},
    {u"solar", u"Solar"},
    {u"minicpm-v", u"MiniCPM-V"},
};

// A row's position is the number TModelIndex::Preferred takes, so reordering changes what each
// number means.
const char16_t* const PreferredModels[6] = {u"llama3.2", u"llama3.1", u"llama3",
                                            u"llama2",   u"llava",    u"gemma"};

const char16_t* const VisionModels[4] = {u"llama3.2-vision", u"bakllava", u"moondream",
                                         u"minicpm-v"};

} // namespace kalvor
