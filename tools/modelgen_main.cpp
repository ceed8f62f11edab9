// nam-modelgen: writes test model files made by our own generator.
//
//   nam-modelgen wavenet OUTPUT [--channels N] [--kernel K] [--dilations 1,2,4]
//                [--activation NAME] [--gating none|gated|blended] [--arrays 1|2]
//                [--seed S] [--sample-rate HZ]

#include "tools/modelgen/wavenet_models.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
const char* usage = "usage: nam-modelgen wavenet OUTPUT [--channels N] [--kernel K] [--dilations 1,2,4]\n"
                    "                    [--activation NAME] [--gating none|gated|blended] [--arrays 1|2]\n"
                    "                    [--seed S] [--sample-rate HZ]\n";

// Reads argv from index first as --key value pairs and strips the leading dashes, so "--seed 7" is
// stored as seed=7. A repeated key keeps its last value. A key without "--", or one with no value
// after it, throws invalid_argument, which main reports with the usage text.
std::map<std::string, std::string> parse_options (int argc, char** argv, int first)
{
    std::map<std::string, std::string> options;
    for (int i = first; i < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key.rfind ("--", 0) != 0 || i + 1 >= argc)
            throw std::invalid_argument ("bad option " + key);
        options[key.substr (2)] = argv[i + 1];
    }
    return options;
}

// Splits on commas and converts each piece with stoi, so "1,2,4" gives {1, 2, 4}. An empty string
// gives an empty list, and a piece that is not a number makes stoi throw.
std::vector<int> parse_int_list (const std::string& text)
{
    std::vector<int> values;
    std::stringstream stream (text);
    std::string item;
    while (std::getline (stream, item, ','))
        values.push_back (std::stoi (item));
    return values;
}

// Returns the stored text for key, or fallback when the option was not given.
std::string option (const std::map<std::string, std::string>& options, const std::string& key,
                    const std::string& fallback)
{
    const auto found = options.find (key);
    return found == options.end() ? fallback : found->second;
}

modelgen::json make_wavenet (const std::map<std::string, std::string>& options)
{
    const int channels = std::stoi (option (options, "channels", "8"));
    const int kernel = std::stoi (option (options, "kernel", "3"));
    const auto dilations = parse_int_list (option (options, "dilations", "1,2,4,8,16,32"));
    auto shape = modelgen::standard_wavenet_shape (channels, kernel, dilations);
    // With --arrays 1 only the first array of the standard shape is kept and its headSize becomes
    // 1; any other value keeps the whole shape unchanged.
    if (option (options, "arrays", "2") == "1")
    {
        shape.resize (1);
        shape.front().headSize = 1;
    }
    // Activation and gating names are copied into every array exactly as typed; nothing here
    // checks them.
    for (auto& array : shape)
    {
        array.activation = option (options, "activation", "Tanh");
        array.gatingMode = option (options, "gating", "none");
    }
    const unsigned seed = (unsigned) std::stoul (option (options, "seed", "1"));
    const std::string rate = option (options, "sample-rate", "48000");
    return modelgen::random_wavenet_model (shape, seed, std::stod (rate));
}
} // namespace

int main (int argc, char** argv)
{
    // A missing output path or a command other than wavenet exits with 2, while failures thrown
    // later exit with 1.
    if (argc < 3 || std::string (argv[1]) != "wavenet")
    {
        std::cerr << usage;
        return 2;
    }
    try
    {
        modelgen::write_model_file (make_wavenet (parse_options (argc, argv, 3)), argv[2]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "nam-modelgen: " << e.what() << "\n" << usage;
        return 1;
    }
    return 0;
}
