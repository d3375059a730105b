// The one executable behind every developer tool. build/tools/<name> is a symlink to lumora_tools, so the
// tool is picked by the file name it was started under; `lumora_tools <name> [args...]` runs the same tool
// with the arguments after the name. Adding a tool: its tools/<name>.cpp wraps its code in its own
// namespace with an `int run(int argc, char** argv)`, and gets one row in the table below.

#include <QCoreApplication>
#include <QString>

#include "ui/app_style.h"

#include <cstdio>
#include <string>
#include <string_view>

#define LUMORA_TOOLS(X)                                                                                        \
    X(console_ads_shots)                                                                                       \
    X(console_pages_shots)                                                                                     \
    X(console_shots)                                                                                           \
    X(console_site_shots)                                                                                      \
    X(console_templates_shots)                                                                                 \
    X(contact_sheet)                                                                                           \
    X(creator)                                                                                                 \
    X(creator_steps_shots)                                                                                     \
    X(dashboard_shots)                                                                                         \
    X(decode)                                                                                                  \
    X(design_panel)                                                                                            \
    X(help_shots)                                                                                              \
    X(org_batch_shots)                                                                                         \
    X(org_codes_shots)                                                                                         \
    X(org_details_shots)                                                                                       \
    X(org_people_shots)                                                                                        \
    X(org_scans_shots)                                                                                         \
    X(org_shots)                                                                                               \
    X(reader_shots)                                                                                            \
    X(records_list)                                                                                            \
    X(records_shots)                                                                                           \
    X(recovery_shots)                                                                                          \
    X(report_shots)                                                                                            \
    X(shell_shots)                                                                                             \
    X(style_sheet_shots)                                                                                       \
    X(type_rows)                                                                                               \
    X(wallet_shots)

#define LUMORA_TOOL_DECLARE(name)                                                                              \
    namespace lumora_tool_##name {                                                                             \
    int run(int argc, char** argv);                                                                            \
    }
LUMORA_TOOLS(LUMORA_TOOL_DECLARE)
#undef LUMORA_TOOL_DECLARE

namespace lumora_tool_main {

// The program draws with its own style (scroll bars, focus rings); every tool
// that opens an application draws with it too, so its pictures show the
// program as it looks.
void useProgramStyle() { AppStyle::install(); }
Q_COREAPP_STARTUP_FUNCTION(useProgramStyle)

struct Tool {
    const char* name;
    int (*run)(int, char**);
};

#define LUMORA_TOOL_ROW(name) Tool{"lumora_" #name, &lumora_tool_##name::run},
constexpr Tool kTools[] = {LUMORA_TOOLS(LUMORA_TOOL_ROW)};
#undef LUMORA_TOOL_ROW

std::string_view baseName(const char* path)
{
    const std::string_view p(path);
    const auto slash = p.find_last_of('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

const Tool* find(std::string_view name)
{
    for (const Tool& tool : kTools) {
        if (name == tool.name)
            return &tool;
    }
    return nullptr;
}

int start(const Tool& tool, int argc, char** argv)
{
    // Each tool used to be its own program, named after its file: keep that as the application name so
    // anything derived from it (settings, standard paths) stays where it was.
    QCoreApplication::setApplicationName(QString::fromLatin1(tool.name));
    return tool.run(argc, argv);
}

int usage(std::string_view asked)
{
    if (!asked.empty())
        std::fprintf(stderr, "lumora_tools: unknown tool '%.*s'\n", static_cast<int>(asked.size()), asked.data());
    std::fprintf(stderr, "the tools are:\n");
    for (const Tool& tool : kTools)
        std::fprintf(stderr, "  %s\n", tool.name);
    std::fprintf(stderr, "run one as build/tools/<tool> [args...] or lumora_tools <tool> [args...]\n");
    return 2;
}

} // namespace lumora_tool_main

int main(int argc, char** argv)
{
    using namespace lumora_tool_main;
    const std::string_view self = argc > 0 ? baseName(argv[0]) : std::string_view("lumora_tools");
    if (const Tool* tool = find(self))
        return start(*tool, argc, argv);
    if (self != "lumora_tools")
        return usage(self);
    if (argc < 2)
        return usage({});
    // `lumora_tools <tool> args...`: the tool sees its own name as argv[0], as if started through its link.
    const std::string_view asked = argv[1];
    const Tool* tool = find(asked);
    if (!tool)
        tool = find(std::string("lumora_").append(asked));
    if (!tool)
        return usage(asked);
    argv[1] = const_cast<char*>(tool->name);
    return start(*tool, argc - 1, argv + 1);
}
