"""Shared helpers of the template scripts: element letters, hybrid codes and
the text form of one template."""


def element_letter(name):
    """H, C, N, O, S or P: the first letter after any leading digits; a name
    beginning with "x" is a hydrogen."""
    if name.startswith("x"):
        return "H"
    return name.lstrip("0123456789")[0]


def hybrid_codes(names, links, trigonal):
    """1 for hydrogens; 3 for heavy atoms with a double or aromatic link or
    named in `trigonal`; 4 for the other heavy atoms."""
    codes = []
    for i, name in enumerate(names):
        if element_letter(name) == "H":
            codes.append(1)
            continue
        multiple = any(kind != 1 for a, b, kind in links if i in (a, b))
        codes.append(3 if multiple or name in trigonal else 4)
    return codes


def write_template(residue, names, hybrids, free, xyz, links):
    print("template %s %d %d" % (residue, len(names), len(links)))
    for name, hybrid, flag, p in zip(names, hybrids, free, xyz):
        print("%s %d %d %.9f %.9f %.9f" % (name, hybrid, flag, p[0], p[1], p[2]))
    for a, b, kind in links:
        print("%d %d %d" % (a, b, kind))
