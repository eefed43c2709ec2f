" Folding by sections for the dfn filetype.

" The first character of line a:lnum as the checker reads the line: the
" comment starts at the first //, then the leading blanks (space, tab,
" vertical tab) go; empty for a line that is left empty.
function! s:first(lnum) abort
  let line = getline(a:lnum)
  let cut = stridx(line, '//')
  if cut >= 0
    let line = strpart(line, 0, cut)
  endif
  return matchstr(line, '^[ \t\x0b]*\zs.')
endfunction

" The fold level of line a:lnum for 'foldexpr': a section's fold runs from its
" header line to its closing brace line; the lines after the brace, up to the
" next header, are outside any fold.
function! dfn#fold(lnum) abort
  let first = s:first(a:lnum)
  if first ==# '['
    return '>1'
  elseif first ==# '}'
    return '<1'
  elseif a:lnum > 1 && s:first(a:lnum - 1) ==# '}'
    return '0'
  endif
  return '='
endfunction
