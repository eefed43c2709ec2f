" Loads the editor files from the folder in $DFN_VIM_DIR into a bare Vim or
" Neovim, opens fixtures/highlight.dfn and checks the filetype, the syntax
" groups at chosen positions, the comment string and the folds, open on
" opening. Quits with an error status and the failures on standard error when
" any check fails.
let s:failures = []
function! s:expect(what, actual, expected) abort
  if a:actual !=# a:expected
    call add(s:failures, a:what . ': ' . string(a:actual) . ', expected ' . string(a:expected))
  endif
endfunction

try
  execute 'set runtimepath^=' . fnameescape($DFN_VIM_DIR)
  filetype plugin on
  syntax on
  execute 'edit ' . fnameescape(expand('<sfile>:p:h') . '/fixtures/highlight.dfn')

  call s:expect('filetype', &filetype, 'dfn')
  call s:expect('commentstring', &commentstring, '// %s')
  call s:expect('foldmethod', &foldmethod, 'expr')

  " Line, byte column (both from 1), syntax group.
  let s:groups = [
        \ [1, 1, 'dfnComment'],
        \ [2, 1, 'dfnHeader'], [2, 2, 'dfnHeaderText'], [2, 7, 'dfnHeaderText'],
        \ [2, 8, 'dfnHeader'], [2, 10, 'dfnIgnored'], [2, 16, 'dfnComment'],
        \ [3, 1, 'dfnSectionStart'],
        \ [4, 3, 'dfnTag'], [4, 8, 'dfnAssign'], [4, 10, 'dfnValue'], [4, 17, 'dfnComment'],
        \ [4, 20, 'dfnComment'],
        \ [5, 1, 'dfnTag'], [5, 3, 'dfnAssign'], [5, 4, 'dfnHex'], [5, 9, 'dfnHex'],
        \ [6, 8, 'dfnDecimal'], [6, 9, 'dfnValue'], [6, 10, 'dfnOctal'],
        \ [7, 1, 'dfnKey'], [7, 7, 'dfnValue'], [7, 8, 'dfnComment'],
        \ [8, 1, 'dfnTag'],
        \ [9, 1, 'dfnSectionEnd'],
        \ [10, 1, 'dfnComment'],
        \ [11, 1, 'dfnKey'],
        \ [12, 1, 'dfnHeaderError'], [12, 7, 'dfnHeaderError'],
        \ [13, 1, 'dfnAssign'], [13, 2, 'dfnDecimal'],
        \ [14, 1, 'dfnTag'], [14, 8, 'dfnAssign'],
        \ [15, 1, 'dfnHeaderError'], [15, 5, 'dfnHeaderError'], [15, 6, 'dfnComment'],
        \ ]
  for [s:line, s:column, s:group] in s:groups
    call s:expect('group at ' . s:line . ':' . s:column,
          \ synIDattr(synID(s:line, s:column, 1), 'name'), s:group)
  endfor

  " A section folds from its header to its closing brace.
  let s:levels = [0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1]
  call s:expect('line count', line('$'), len(s:levels))
  for s:line in range(1, len(s:levels))
    call s:expect('fold level of line ' . s:line, foldlevel(s:line), s:levels[s:line - 1])
  endfor

  " The folds start open, so that no faulty line hides in one; zM closes
  " them. A 'foldlevelstart' of the user's own says how they start.
  call s:expect('first line of the fold at line 2 shown on opening', foldclosed(2), -1)
  normal! zM
  call s:expect('first line of the fold at line 2 after zM', foldclosed(2), 2)
  call s:expect('first line of the fold at line 12 after zM', foldclosed(12), 12)
  let s:path = expand('%:p')
  bwipeout!
  set foldlevelstart=0
  execute 'edit ' . fnameescape(s:path)
  call s:expect('first line of the fold at line 2 with foldlevelstart=0', foldclosed(2), 2)
  set foldlevelstart=-1
catch
  call add(s:failures, 'error: ' . v:exception . ' at ' . v:throwpoint)
endtry

if empty(s:failures)
  qall!
endif
call writefile(s:failures, '/dev/stderr')
cquit!
