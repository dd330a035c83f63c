# Installs the Python client library into a fresh virtual environment of the
# system's Python with exactly the command its documentation gives:
#   pip install --no-index --no-build-isolation ./python
# (no network, and no setuptools or wheel needed), then imports it and checks
# that its type marker came along.
#
# cmake -DPYTHON=/usr/bin/python3 -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -P check_python_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# The build must leave the source folder as it was (no byte code, no build folders).
set(ENV{PYTHONDONTWRITEBYTECODE} 1)

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

run("creating the virtual environment" "${PYTHON}" -m venv "${WORK_DIR}/venv")
run("pip install" "${WORK_DIR}/venv/bin/pip" install --no-index --no-build-isolation ./python)
run("importing the installed package" "${WORK_DIR}/venv/bin/python" -I -c
    "import os, qrm_remote; d = os.path.dirname(qrm_remote.__file__); \
assert d.startswith('${WORK_DIR}'), d; \
assert os.path.isfile(os.path.join(d, 'py.typed')); \
assert hasattr(qrm_remote, 'Tool') and hasattr(qrm_remote, 'RemoteError')")
