//Maya ASCII 2017 scene
requires maya "2017";
requires "varnwick" "1.7.6";
createNode transform -n "strip";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode mesh -n "stripShape" -p "strip";
createNode mesh -n "stripShapeOrig" -p "strip";
	setAttr ".io" 1;
	setAttr ".i" -type "mesh"
		points 10 -2 0 0.5 -1 0 0.5 0 0 0.5 1 0 0.5 2 0 0.5 -2 0 -0.5 -1 0 -0.5 0 0 -0.5 1 0 -0.5 2 0 -0.5
		faces 4 4 4 4 4
		connects 16 0 1 6 5 1 2 7 6 2 3 8 7 3 4 9 8
		uvs 10 0 0 0.25 0 0.5 0 0.75 0 1 0 0 1 0.25 1 0.5 1 0.75 1 1 1
		uvIds 16 0 1 6 5 1 2 7 6 2 3 8 7 3 4 9 8;
createNode joint -n "chest";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode joint -n "R_arm" -p "chest";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1.5 0 0 1;
createNode joint -n "L_arm" -p "chest";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1;
createNode skinCluster -n "stripSkin";
	setAttr ".wl[0].w[0:2]" 0.013630365989345408 0.9847939636849636 0.001575670325690929;
	setAttr ".wl[1].w[0:2]" 0.1372310242283269 0.8576938641741394 0.005075111597533656;
	setAttr ".wl[2].w[0:2]" 0.49019607810267046 0.004901960948664768 0.5049019609486648;
	setAttr ".wl[3].w[0:2]" 0 0 1;
	setAttr ".wl[4].w[0:2]" 0 0 1;
	setAttr ".wl[5].w[0:2]" 0.013630365989345408 0.9847939636849636 0.001575670325690929;
	setAttr ".wl[6].w[0:2]" 0.1372310242283269 0.8576938641741394 0.005075111597533656;
	setAttr ".wl[7].w[0:2]" 0.49019607810267046 0.004901960948664768 0.5049019609486648;
	setAttr ".wl[8].w[0:2]" 0 0 1;
	setAttr ".wl[9].w[0:2]" 0 0 1;
	setAttr ".bw[0:9]" 0 0 0 0 0 0 0 0
		0 0;
	setAttr ".pm[0]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
	setAttr ".pm[1]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1;
	setAttr ".pm[2]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1.5 -0 -0 1;
	setAttr ".sm" 0;
	setAttr ".gm" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode vxSkinLayerData -n "VarnwickData_stripSkin";
	setAttr ".ld" -type "vxSkinLayerDataStorage" 7 519 {
"AgAAAAQAAABiYXNlAQAAAAAAAAAAAPA/AAAAAAAAAAAKAAAAAwAAAAAAAAAAAADAPOqLPwAAAEDJkME/AAAAYF9f7z8AAABAyZDBPwAAAMA86os/AAAAwDzqiz8AAABAyZDBPwAAAGBfX+8/AAAAQMmQwT8AAADAPOqLPwEAAAAAAACgboPvPwAAAGA6cus/AAAAIBQUhD8AAADgo8l0PwAAACDX0Fk/AAAAoG6D7z8AAABgOnLrPwAAACAUFIQ/AAAA4KPJdD8AAAAg19BZPwIAAAAAAAAg19BZPwAAAOCjyXQ/AAAAIBQUhD8AAABgOnLrPwAAAKBug+8/AAAAINfQWT8AAADgo8l0PwAAACAUFIQ/AAAAYDpy6z8AAACgboPvPwAAAAAHAAAAbGVmdEFybQEAAAAAAAAAAADwPwoAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA4D8AAAAAAADwPwAAAAAAAPA/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAOA/AAAAAAAA8D8AAAAAAADwPwAAAAAKAAAAAQAAAAIAAAAAAAAAAADwPwAAAAAAAPA/AAAAAAAA8D8AAAAAAADwPwAAAAAAAPA/AAAAAAAA8D8AAAAAAADwPwAAAAAAAPA/AAAAAAAA8D8AAAAAAADwPwAAAAAAAAAAAAAAAAAAAAAAAAAA"};
connectAttr "stripShapeOrig.worldMesh[0]" "stripSkin.input[0].inputGeometry";
connectAttr "stripSkin.outputGeometry[0]" "stripShape.inMesh";
connectAttr "chest.worldMatrix[0]" "stripSkin.matrix[0]";
connectAttr "R_arm.worldMatrix[0]" "stripSkin.matrix[1]";
connectAttr "L_arm.worldMatrix[0]" "stripSkin.matrix[2]";
connectAttr "stripSkin.message" "VarnwickData_stripSkin.skinCluster";
// End of scene
