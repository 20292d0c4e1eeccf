# Small helpers so that a module is a folder: every source in it is built, and adding a file
# needs no edit here.
#
# A target sees only its own headers and those of the libraries it links: each target's headers
# are exposed through an include folder of its own (a link to each header, at the header's path
# under src/), so an include that points to a module above it fails to compile instead of waiting
# for a review.

# Collects the sources of `dirs` into `out_sources` and links their headers under the target's
# include folder, which it returns in `out_include`.
function(_wyndlark_collect target dirs out_sources out_include)
    set(sources "")
    set(include_root "${CMAKE_BINARY_DIR}/include/${target}")
    file(MAKE_DIRECTORY "${include_root}")
    # Links are made only where missing and dropped only where their header went, so that a
    # configure run leaves the include folder (and what the build tools cached of it) as it was.
    file(GLOB_RECURSE old_links LIST_DIRECTORIES false "${include_root}/*")
    foreach(link IN LISTS old_links)
        if(NOT EXISTS "${link}")
            file(REMOVE "${link}")
        endif()
    endforeach()
    foreach(dir IN LISTS dirs)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
        list(APPEND sources ${found})
        file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
        # Headers are named by their path under src/, or, outside it, under the current folder.
        set(base "${CMAKE_SOURCE_DIR}/src")
        cmake_path(IS_PREFIX base "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE under_src)
        if(NOT under_src)
            set(base "${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
        file(RELATIVE_PATH prefix "${base}" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        foreach(header IN LISTS headers)
            get_filename_component(name "${header}" NAME)
            if(NOT EXISTS "${include_root}/${prefix}/${name}")
                file(MAKE_DIRECTORY "${include_root}/${prefix}")
                file(CREATE_LINK "${header}" "${include_root}/${prefix}/${name}" SYMBOLIC)
            endif()
        endforeach()
    endforeach()
    set(${out_sources} ${sources} PARENT_SCOPE)
    set(${out_include} "${include_root}" PARENT_SCOPE)
endfunction()

# wyndlark_library(<target> DIRS <dir>... [LIBS <lib>...])
# A folder's main.cpp belongs to an executable and is left out.
function(wyndlark_library target)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    _wyndlark_collect(${target} "${ARG_DIRS}" sources include_root)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        # A folder of interfaces alone.
        add_library(${target} INTERFACE ${sources})
        target_include_directories(${target} INTERFACE "${include_root}"
                                                       "${CMAKE_BINARY_DIR}/generated")
        target_link_libraries(${target} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${include_root}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# wyndlark_executable(<target> [DIRS <dir>...] [SOURCES <file>...] [LIBS <lib>...]
#                     [OUTPUT_DIR <dir>] [OUTPUT_NAME <name>])
function(wyndlark_executable target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME" "DIRS;SOURCES;LIBS" ${ARGN})
    _wyndlark_collect(${target} "${ARG_DIRS}" sources include_root)
    add_executable(${target} ${sources} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE "${include_root}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    if(ARG_OUTPUT_DIR)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
    endif()
    if(ARG_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
    endif()
endfunction()
